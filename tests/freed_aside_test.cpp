// FreedAside destroys what it is given on a thread of its own, once, before Wait or its own
// end returns.
#include "base/freed_aside.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace veldmark {
namespace {

// Where and how often a value was destroyed; its moved-from shells count for nothing.
struct Destruction {
    std::atomic<int> count{0};
    std::thread::id thread;
    bool earlierDone = false;  // whether the value given before had gone by then
};

class Traced {
public:
    Traced(std::shared_ptr<Destruction> record, std::shared_ptr<Destruction> earlier = {})
        : record_(std::move(record)), earlier_(std::move(earlier)) {}
    Traced(Traced&&) noexcept = default;
    Traced& operator=(Traced&&) noexcept = default;
    ~Traced() {
        if (record_) {
            record_->thread = std::this_thread::get_id();
            record_->earlierDone = earlier_ && earlier_->count == 1;
            ++record_->count;
        }
    }

private:
    std::shared_ptr<Destruction> record_;
    std::shared_ptr<Destruction> earlier_;
};

TEST(FreedAsideTest, EveryValueGoesOnceOnAnotherThreadBeforeWaitReturns) {
    auto first = std::make_shared<Destruction>();
    auto second = std::make_shared<Destruction>();
    auto list = std::make_shared<Destruction>();
    FreedAside aside;
    std::vector<Traced> values;
    values.emplace_back(list);
    aside.Free(Traced(first), std::move(values));
    aside.Free(Traced(second, first));
    aside.Wait();
    for (const auto* record : {first.get(), second.get(), list.get()}) {
        EXPECT_EQ(record->count, 1);
        EXPECT_NE(record->thread, std::this_thread::get_id());
    }
    EXPECT_TRUE(second->earlierDone) << "a second Free starts after the first one's values went";
    aside.Wait();  // nothing more to wait for
    EXPECT_EQ(first->count, 1);
}

TEST(FreedAsideTest, ItsEndWaitsForTheValues) {
    auto record = std::make_shared<Destruction>();
    {
        FreedAside aside;
        aside.Free(Traced(record));
    }
    EXPECT_EQ(record->count, 1);
    EXPECT_NE(record->thread, std::this_thread::get_id());
}

}  // namespace
}  // namespace veldmark
