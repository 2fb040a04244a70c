// Records failed assertions instead of asking, and lets the asserting code
// carry on, as the "Continue" button does. Installed for its scope; one at a
// time (the handler is process-wide).
//
// Usage: zultest::AssertRecorder rec;
//        s[99];
//        EXPECT_EQ(rec.asserts, std::vector<std::string>{"index < length"});
//
// Header-only: test programs that never use it need not link the framework.
#pragma once
#include <string>
#include <vector>

#include "zulEngine/source/common/assertHandler.h"

namespace zultest
{
class AssertRecorder
{
public:
    AssertRecorder() : m_old(zul::SetAssertHandler(&Record)) { asserts.clear(); }
    ~AssertRecorder() { zul::SetAssertHandler(m_old); }
    AssertRecorder(const AssertRecorder&) = delete;
    AssertRecorder& operator=(const AssertRecorder&) = delete;

    // The conditions of the failed assertions, in order.
    std::vector<std::string>& asserts = List();

private:
    static std::vector<std::string>& List()
    {
        static std::vector<std::string> list;
        return list;
    }
    static void Record(const char* condition, const char*, int) { List().push_back(condition); }

    zul::AssertHandler m_old;
};
} // namespace zultest
