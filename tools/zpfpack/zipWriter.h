// Package writer: builds zip archives (.zpf) with stored and deflated
// entries. Used by the zpfpack command, by the demo-data generator and by
// tests that need packages, including deliberately damaged ones (the entry
// records give the offsets of every header so a test can patch bytes).
//
// Usage: zpfpack::ZipWriter w;
//        w.Add("scripts/main.txt", text);             // deflated
//        w.Add("data/raw.bin", bytes, zpfpack::kStored);
//        w.WriteFile("out.zpf");
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zpfpack
{
enum Method : std::uint16_t
{
    kStored = 0,
    kDeflated = 8,
    kAuto = 0xFFFF // deflate, but store when deflating does not shrink the data
};

// Where one entry ended up in the finished archive (offsets from the start
// of the archive bytes, stub included).
struct EntryRecord
{
    std::string name;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t uncompressedSize = 0;
    std::uint32_t localHeaderOffset = 0;
    std::uint32_t dataOffset = 0;
    std::uint32_t centralHeaderOffset = 0;
};

class ZipWriter
{
public:
    // Bytes placed before the first local header (as a self-extracting stub).
    void SetStub(const std::string& bytes) { m_stub = bytes; }
    void SetComment(const std::string& comment) { m_comment = comment; }
    // DOS date (high 16 bits) and time (low 16 bits) written for every entry.
    void SetDosDateTime(std::uint32_t value) { m_dosDateTime = value; }

    void Add(const std::string& name, const std::string& data, Method method = kAuto, int level = 6);
    // A folder entry ("name/"), stored and empty, as zip tools write them.
    void AddFolder(const std::string& name);

    // The whole archive. Entries() is valid afterwards.
    std::string Finish();
    bool WriteFile(const std::string& path);

    const std::vector<EntryRecord>& Entries() const { return m_records; }
    std::uint32_t CentralDirectoryOffset() const { return m_centralOffset; }
    std::uint32_t EndRecordOffset() const { return m_endOffset; }

private:
    struct Pending
    {
        std::string name;
        std::string packed;
        std::uint16_t method;
        std::uint32_t crc;
        std::uint32_t size;
    };
    std::vector<Pending> m_entries;
    std::vector<EntryRecord> m_records;
    std::string m_stub;
    std::string m_comment;
    std::uint32_t m_dosDateTime = (40u << 25) | (1u << 21) | (1u << 16); // 2020-01-01 00:00
    std::uint32_t m_centralOffset = 0;
    std::uint32_t m_endOffset = 0;
};

// Raw deflate (no zlib header) of data at the given level.
std::string Deflate(const std::string& data, int level);
} // namespace zpfpack
