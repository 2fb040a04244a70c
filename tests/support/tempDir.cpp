#include "tests/support/tempDir.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace zultest
{
TempDir::TempDir()
{
    std::random_device rd;
    for (;;)
    {
        fs::path p = fs::temp_directory_path() / ("zultest_" + std::to_string(rd()));
        std::error_code ec;
        if (fs::create_directory(p, ec))
        {
            m_path = p.generic_string();
            return;
        }
    }
}

TempDir::~TempDir()
{
    std::error_code ec;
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

bool TempDir::Exists(const std::string& name) const
{
    std::error_code ec;
    return fs::exists(fs::u8path(File(name)), ec);
}
} // namespace zultest
