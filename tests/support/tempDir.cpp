#include "tests/support/tempDir.h"

#include "tests/support/childProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// "<process id>|<test>|<folder>|<folder>...": the folders the running test has
// made, published in the environment so that a child re-running the same test
// (a Windows death test, childProcess.h) takes the same folders in order.
constexpr const char* kFoldersVar = "ZULTEST_TEMPDIRS";

struct Made
{
    std::string test;
    std::vector<std::string> paths;
};

// The running test's folders; reset when another test makes its first one.
Made& MadeByThisTest()
{
    static Made s_made;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string test = info ? std::string(info->test_suite_name()) + "." + info->name() : "";
    if (s_made.test != test)
    {
        s_made.test = test;
        s_made.paths.clear();
    }
    return s_made;
}

void Publish(const Made& made)
{
    std::string value = std::to_string(zultest::ProcessId()) + "|" + made.test;
    for (const std::string& p : made.paths)
        value += "|" + p;
    zultest::SetEnv(kFoldersVar, value.c_str());
}

// The n-th folder of the same test in the process that started this one, or
// empty (also in that process itself).
std::string ParentFolder(const std::string& test, size_t n)
{
    const char* given = getenv(kFoldersVar);
    if (!given || !*given)
        return std::string();
    std::stringstream list(given);
    std::string pid, owner, path;
    if (!std::getline(list, pid, '|') || pid == std::to_string(zultest::ProcessId()) ||
        !std::getline(list, owner, '|') || owner != test)
        return std::string();
    for (size_t i = 0; std::getline(list, path, '|'); ++i)
    {
        if (i == n)
            return path;
    }
    return std::string();
}
} // namespace

namespace zultest
{
TempDir::TempDir()
{
    Made& made = MadeByThisTest();
    m_path = ParentFolder(made.test, made.paths.size());
    if (!m_path.empty())
    {
        m_borrowed = true;
        std::error_code ec;
        fs::create_directories(fs::u8path(m_path), ec);
        made.paths.push_back(m_path);
        return;
    }
    std::random_device rd;
    for (;;)
    {
        fs::path p = fs::temp_directory_path() / ("zultest_" + std::to_string(rd()));
        std::error_code ec;
        if (fs::create_directory(p, ec))
        {
            m_path = p.generic_string();
            made.paths.push_back(m_path);
            Publish(made);
            return;
        }
    }
}

TempDir::~TempDir()
{
    if (m_borrowed)
        return;
    std::error_code ec;
    // A failed test's files (pictures it wrote, logs) are kept for a look in
    // the folder that the test run names (tests/support/keep-failed.sh).
    const char* keep = getenv("ZUL_TEST_KEEP_DIR");
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (keep && *keep && info && ::testing::Test::HasFailure())
    {
        const fs::path to = fs::u8path(keep) / (std::string(info->test_suite_name()) + "." + info->name()) /
                            fs::u8path(m_path).filename();
        fs::create_directories(to, ec);
        fs::copy(fs::u8path(m_path), to, fs::copy_options::recursive | fs::copy_options::overwrite_existing,
                 ec);
    }
    fs::remove_all(fs::u8path(m_path), ec);
}

void TempDir::Write(const std::string& name, const std::string& bytes) const
{
    fs::path p = fs::u8path(File(name));
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), (std::streamsize)bytes.size());
}

std::string TempDir::Read(const std::string& name) const
{
    std::ifstream in(fs::u8path(File(name)), std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string TempDir::ReadText(const std::string& name) const
{
    return WithoutCarriageReturns(Read(name));
}

std::string WithoutCarriageReturns(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            out += text[i];
    }
    return out;
}

bool TempDir::Exists(const std::string& name) const
{
    std::error_code ec;
    return fs::exists(fs::u8path(File(name)), ec);
}
} // namespace zultest
