/*
 * Assembles zip archives in memory. Add packs its data at once and queues it; Finish then lays out
 * the stub, the local headers with their data, the central directory and the end record in one
 * string, noting each entry's offsets in m_records. Finish leaves the queue as it is and rebuilds
 * the records, so it can run again, as it does inside WriteFile.
 */
#include "tools/zpfpack/zipWriter.h"

#include <zlib.h>

#include <cstdio>
#include <stdexcept>

namespace zpfpack
{
namespace
{
void Put16(std::string& out, std::uint32_t v)
{
    out.push_back(char(v & 0xFF));
    out.push_back(char((v >> 8) & 0xFF));
}

void Put32(std::string& out, std::uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// The fields a local header and its central header share, from "version
// needed" to the extra-field length.
void PutSharedFields(std::string& out, const EntryRecord& r, std::uint32_t dosDateTime)
{
    // Version needed to extract, times ten: 2.0 when the entry is deflated, else 1.0.
    Put16(out, r.method == kStored ? 10 : 20);
    Put16(out, 0); // flags
    Put16(out, r.method);
    Put32(out, dosDateTime);
    Put32(out, r.crc);
    Put32(out, r.compressedSize);
    Put32(out, r.uncompressedSize);
    Put16(out, std::uint32_t(r.name.size()));
    Put16(out, 0); // extra field
}
} // namespace

std::string Deflate(const std::string& data, int level)
{
    z_stream zs = {};
    // Negative window bits make zlib leave out its own header and checksum; the zip headers carry
    // the CRC instead.
    if (deflateInit2(&zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    std::string out;
    // deflateBound gives the worst-case size, so one deflate call with Z_FINISH has room to reach
    // the end of the stream.
    out.resize(deflateBound(&zs, uLong(data.size())));
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(&out[0]);
    zs.avail_out = uInt(out.size());
    int rc = deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    if (rc != Z_STREAM_END)
        throw std::runtime_error("deflate failed");
    return out;
}

void ZipWriter::Add(const std::string& name, const std::string& data, Method method, int level)
{
    Pending p;
    p.name = name;
    p.size = std::uint32_t(data.size());
    p.crc = std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
    if (method == kStored)
    {
        p.method = kStored;
        p.packed = data;
    }
    else
    {
        p.packed = Deflate(data, level);
        p.method = kDeflated;
        // An equal size counts as no gain. Empty data ends up stored too, since even an empty
        // deflate stream takes some bytes.
        if (method == kAuto && p.packed.size() >= data.size())
        {
            p.method = kStored;
            p.packed = data;
        }
    }
    m_entries.push_back(std::move(p));
}

void ZipWriter::AddFolder(const std::string& name)
{
    std::string folder = name;
    // The trailing slash is what marks a folder; Finish picks the folder attributes by it.
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    m_entries.push_back(Pending{folder, std::string(), kStored, 0, 0});
}

std::string ZipWriter::Finish()
{
    std::string out = m_stub;
    m_records.clear();
    for (const Pending& p : m_entries)
    {
        EntryRecord r;
        r.name = p.name;
        r.method = p.method;
        r.crc = p.crc;
        r.compressedSize = std::uint32_t(p.packed.size());
        r.uncompressedSize = p.size;
        r.localHeaderOffset = std::uint32_t(out.size());
        Put32(out, 0x04034B50);
        PutSharedFields(out, r, m_dosDateTime);
        out += p.name;
        r.dataOffset = std::uint32_t(out.size());
        out += p.packed;
        m_records.push_back(r);
    }
    m_centralOffset = std::uint32_t(out.size());
    for (EntryRecord& r : m_records)
    {
        r.centralHeaderOffset = std::uint32_t(out.size());
        Put32(out, 0x02014B50);
        Put16(out, 0x0314); // made by: unix, 2.0
        PutSharedFields(out, r, m_dosDateTime);
        Put16(out, 0); // comment
        Put16(out, 0); // disk number start
        Put16(out, 0); // internal attributes
        // The high half is a Unix mode: 0x81A4 is a regular file with 0644, 0x41ED a directory
        // with 0755; 0x10 is the DOS directory flag. The empty() test comes first because back()
        // needs a character.
        Put32(out, (r.name.empty() || r.name.back() != '/') ? 0x81A40000u : 0x41ED0010u);
        // Offsets in a zip are relative to the archive's first byte, which
        // follows the stub.
        Put32(out, r.localHeaderOffset - std::uint32_t(m_stub.size()));
        out += r.name;
    }
    std::uint32_t centralSize = std::uint32_t(out.size()) - m_centralOffset;
    m_endOffset = std::uint32_t(out.size());
    Put32(out, 0x06054B50);
    Put16(out, 0);
    Put16(out, 0);
    // Entries on this disk and entries in total, equal because the archive has a single volume.
    Put16(out, std::uint32_t(m_records.size()));
    Put16(out, std::uint32_t(m_records.size()));
    Put32(out, centralSize);
    Put32(out, m_centralOffset - std::uint32_t(m_stub.size()));
    Put16(out, std::uint32_t(m_comment.size()));
    out += m_comment;
    return out;
}

bool ZipWriter::WriteFile(const std::string& path)
{
    std::string bytes = Finish();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose writes out buffered bytes and can fail doing so, hence its result counts. It stands
    // before ok so that the file is closed even after a short write.
    ok = (std::fclose(f) == 0) && ok;
    return ok;
}
} // namespace zpfpack
