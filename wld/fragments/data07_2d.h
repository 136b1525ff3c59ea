#pragma once

#include "wld/fragment.h"

namespace veldmark {

// Several fragment types share one 12-byte body: the name field, one reference (which may be
// empty) and a reserved word that must be 0. Fragments 0x07 and 0x2D below use it, and so do
// 0x11 and 0x27 (which keep their reference as `fragment1`).

// Reads the rest of the shared body after the name field into `reference`, then makes the
// whole-body test.
bool ReadReferenceBody(EQWldDataFragment& fragment, ReadCursor& cursor, FragmentRef& reference);

// The dump of the shared body: the header line, a FRAGMENT1 line and the footer line.
void DumpReferenceBody(const EQWldDataFragment& fragment, const FragmentRef& reference,
                       std::ostream& out);

// The fragments whose body is only that form, with the reference as `reference`.
class ReferenceBodyFragment : public EQWldDataFragmentWithReference {
public:
    using EQWldDataFragmentWithReference::EQWldDataFragmentWithReference;

    bool Read(ReadCursor& cursor) override;
    void Dump(std::ostream& out = std::cout) const override;
};

// Fragment 0x07: one reference.
class Data07 : public ReferenceBodyFragment {
public:
    static constexpr uint32_t kType = 0x07;
    explicit Data07(WldFile* file) : ReferenceBodyFragment(file, kType) {}
};

// Fragment 0x2D: one reference, decoded and dumped as 0x07 is.
class Data2D : public ReferenceBodyFragment {
public:
    static constexpr uint32_t kType = 0x2D;
    explicit Data2D(WldFile* file) : ReferenceBodyFragment(file, kType) {}
};

}  // namespace veldmark
