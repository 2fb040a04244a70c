// The demo package's object properties, made from the demo data's type
// lines as the package generator makes them, for tests that load the demo
// level with the types it ships with.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/sourceText.h"
#include "tools/propwriter/propWriter.h"

namespace zultest
{
// The packed properties file of the type lines in the file at path; a line
// the writer does not take fails the test.
inline std::vector<u8> DemoObjectProperties(const char* path)
{
    static ObjPropSet set; // large: kept off the stack
    set = ObjPropSet();
    for (const DemoTypeLine& t : DemoTypeLines(path))
        for (const auto& [field, v] : t.fields)
            if (!set_type_property(set, t.triple, field, v))
                ADD_FAILURE() << t.text;
    return write_objprop(set);
}
} // namespace zultest
