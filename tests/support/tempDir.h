// A private temporary folder for one test; removed with everything in it
// when the object goes out of scope. Tests write nowhere else.
#pragma once
#include <string>

namespace zultest
{
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    // Path of a file inside the folder ("name" may hold sub-folders).
    std::string File(const std::string& name) const { return m_path + "/" + name; }
    // Writes bytes to a file inside the folder, creating sub-folders.
    void Write(const std::string& name, const std::string& bytes) const;
    // Whole content of a file, empty when it does not exist.
    std::string Read(const std::string& name) const;
    // As Read, for a text file written in text mode (CR LF read as LF).
    std::string ReadText(const std::string& name) const;
    bool Exists(const std::string& name) const;

private:
    std::string m_path;
    // Inside a child that re-runs the test (a Windows death test or
    // childProcess.h): the parent's folder, which the parent removes.
    bool m_borrowed = false;
};

// Text with every CR LF turned into LF: what the C library's text mode writes
// on Windows, read back as on Linux.
std::string WithoutCarriageReturns(const std::string& text);
} // namespace zultest
