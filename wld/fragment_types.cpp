/*
 * Chooses the class that decodes a fragment type through one compile-time table indexed by the
 * type number. The three public functions make the same lookup, so they agree about every type,
 * and fall back to DataWithName where the table has no factory. Objects are built through Place,
 * which picks arena or heap and records that choice in the pointer's deleter.
 */
#include "wld/fragment_types.h"

#include <array>
#include <memory>

#include "wld/fragments/data03_04_05.h"
#include "wld/fragments/data06.h"
#include "wld/fragments/data07_2d.h"
#include "wld/fragments/data10_11.h"
#include "wld/fragments/data12_13.h"
#include "wld/fragments/data14.h"
#include "wld/fragments/data17_18.h"
#include "wld/fragments/data21.h"
#include "wld/fragments/data22.h"
#include "wld/fragments/data26_27.h"
#include "wld/fragments/data2c.h"
#include "wld/fragments/data30_31.h"
#include "wld/fragments/data34.h"
#include "wld/fragments/data36.h"
#include "wld/wld_file.h"

namespace veldmark {
namespace {

using Factory = FragmentPtr (*)(WldFile*);

// A fragment of class T in the file's arena while the file has one, otherwise on the heap.
template <typename T, typename... Args>
FragmentPtr Place(WldFile* file, Args... args) {
    // With a null file there is no arena to ask for, so the object goes to the heap.
    if (file != nullptr && file->HasArena()) {
        void* memory = file->arena()->allocate(sizeof(T), alignof(T));
        // The true flag makes FragmentDeleter end the object's life without deleting it; a delete
        // on memory that came from the arena would be undefined behaviour.
        return FragmentPtr(std::construct_at(static_cast<T*>(memory), file, args...),
                           FragmentDeleter{true});
    }
    // release() is needed because std::make_unique returns a pointer with a different deleter
    // type.
    return FragmentPtr(std::make_unique<T>(file, args...).release(), FragmentDeleter{false});
}

// Gives each class a function of exactly the Factory signature, so that its address can stand in
// the table.
template <typename T>
FragmentPtr Make(WldFile* file) {
    return Place<T>(file);
}

// A null `make` marks a type number without a class of its own.
struct FragmentClass {
    std::string_view name;
    Factory make = nullptr;
    size_t bytes = 0;
};

// The bytes an arena gives an object of class T, its alignment included.
template <typename T>
constexpr size_t BytesOf() {
    // Rounds up to a whole number of alignment units: with a unit of 16, an object of 100 bytes
    // counts as (100 + 15) / 16 * 16 = 112.
    return (sizeof(T) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
           alignof(std::max_align_t);
}

// The fragment types with a class of their own; every other type decodes as DataWithName.
constexpr uint32_t kHighestType = 0x36;
// The extra slot makes kHighestType itself a valid index. A class with a higher number needs that
// constant raised first.
constexpr std::array<FragmentClass, kHighestType + 1> kClasses = [] {
    std::array<FragmentClass, kHighestType + 1> classes{};
    classes[0x03] = {"Data03", Make<Data03>, BytesOf<Data03>()};
    classes[0x04] = {"Data04", Make<Data04>, BytesOf<Data04>()};
    classes[0x05] = {"Data05", Make<Data05>, BytesOf<Data05>()};
    classes[0x06] = {"Data06", Make<Data06>, BytesOf<Data06>()};
    classes[0x07] = {"Data07", Make<Data07>, BytesOf<Data07>()};
    classes[0x10] = {"Data10", Make<Data10>, BytesOf<Data10>()};
    classes[0x11] = {"Data11", Make<Data11>, BytesOf<Data11>()};
    classes[0x12] = {"Data12", Make<Data12>, BytesOf<Data12>()};
    classes[0x13] = {"Data13", Make<Data13>, BytesOf<Data13>()};
    classes[0x14] = {"Data14", Make<Data14>, BytesOf<Data14>()};
    classes[0x17] = {"Data17", Make<Data17>, BytesOf<Data17>()};
    classes[0x18] = {"Data18", Make<Data18>, BytesOf<Data18>()};
    classes[0x21] = {"Data21", Make<Data21>, BytesOf<Data21>()};
    classes[0x22] = {"Data22", Make<Data22>, BytesOf<Data22>()};
    classes[0x26] = {"Data26", Make<Data26>, BytesOf<Data26>()};
    classes[0x27] = {"Data27", Make<Data27>, BytesOf<Data27>()};
    classes[0x2C] = {"Data2C", Make<Data2C>, BytesOf<Data2C>()};
    classes[0x2D] = {"Data2D", Make<Data2D>, BytesOf<Data2D>()};
    classes[0x30] = {"Data30", Make<Data30>, BytesOf<Data30>()};
    classes[0x31] = {"Data31", Make<Data31>, BytesOf<Data31>()};
    classes[0x34] = {"Data34", Make<Data34>, BytesOf<Data34>()};
    classes[0x36] = {"Data36", Make<Data36>, BytesOf<Data36>()};
    return classes;
}();

}  // namespace

FragmentPtr CreateFragment(WldFile* file, uint32_t type) {
    // The range test must come first, since it guards the index. Type 0x08 passes it but finds a
    // null factory; 0x37 already fails it.
    if (type <= kHighestType && kClasses[type].make != nullptr) {
        return kClasses[type].make(file);
    }
    // DataWithName serves many types, so it has to be told which one it stands for.
    return Place<DataWithName>(file, type);
}

size_t FragmentObjectBytes(uint32_t type) {
    if (type <= kHighestType && kClasses[type].make != nullptr) {
        return kClasses[type].bytes;
    }
    return BytesOf<DataWithName>();
}

std::string_view FragmentClassName(uint32_t type) {
    if (type <= kHighestType && kClasses[type].make != nullptr) {
        return kClasses[type].name;
    }
    return "DataWithName";
}

}  // namespace veldmark
