/*
 * Builds XMIDI files and FM timbre banks in byte vectors. XmiStream methods append events to one
 * growing buffer; its bytes become the events of an XmiSequence, which form() wraps in chunks for
 * a lone FORM or for a CAT of several. Chunk sizes are big-endian, while the counts and offsets
 * written inside TIMB, RBRN and the bank are little-endian.
 */
#include "tools/sndwriter/xmiWriter.h"

namespace
{
void put32be(std::vector<u8>& v, u32 x)
{
    for (int s = 24; s >= 0; s -= 8)
        v.push_back((u8)(x >> s));
}
void put16le(std::vector<u8>& v, u32 x)
{
    v.push_back((u8)x);
    v.push_back((u8)(x >> 8));
}
void put32le(std::vector<u8>& v, u32 x)
{
    for (int s = 0; s < 32; s += 8)
        v.push_back((u8)(x >> s));
}
void putId(std::vector<u8>& v, const char* id)
{
    v.insert(v.end(), id, id + 4);
}

void chunk(std::vector<u8>& out, const char* id, const std::vector<u8>& body)
{
    putId(out, id);
    put32be(out, (u32)body.size());
    out.insert(out.end(), body.begin(), body.end());
}

// Timbres and branches are optional, so their chunks appear only when they have entries; EVNT is
// written even when empty.
std::vector<u8> form(const XmiSequence& seq)
{
    std::vector<u8> body;
    putId(body, "XMID");
    if (!seq.timbres.empty())
    {
        std::vector<u8> t;
        put16le(t, (u32)seq.timbres.size());
        for (auto& p : seq.timbres)
        {
            t.push_back(p.first);
            t.push_back(p.second);
        }
        chunk(body, "TIMB", t);
    }
    if (!seq.branches.empty())
    {
        std::vector<u8> b;
        put16le(b, (u32)seq.branches.size());
        for (auto& p : seq.branches)
        {
            put16le(b, p.first);
            put32le(b, p.second);
        }
        chunk(body, "RBRN", b);
    }
    chunk(body, "EVNT", seq.events);
    std::vector<u8> out;
    chunk(out, "FORM", body);
    return out;
}

void putOp(std::vector<u8>& v, const FmOperator& o)
{
    v.insert(v.end(), {o.reg20, o.reg40, o.reg60, o.reg80, o.regE0});
}
} // namespace

// Writes seven bits per byte, highest group first, with bit 7 set on all but the last byte. The
// groups come out lowest first, so tmp collects them and they are pushed in reverse: 300 gives 2C,
// then 82, stored as 82 2C. A 32-bit value needs at most five groups.
void XmiStream::Vlq(u32 value)
{
    u8 tmp[5];
    int n = 0;
    tmp[n++] = value & 0x7F;
    while ((value >>= 7) != 0)
        tmp[n++] = (u8)(0x80 | (value & 0x7F));
    while (n > 0)
        m_bytes.push_back(tmp[--n]);
}

// An interval byte stays below 0x80, which sets it apart from a status byte. 300 ticks become 127,
// 127 and 46; zero ticks write nothing.
void XmiStream::Wait(u32 ticks)
{
    while (ticks > 0)
    {
        u32 n = ticks > 127 ? 127 : ticks;
        m_bytes.push_back((u8)n);
        ticks -= n;
    }
}

// The duration follows the event as a variable-length number and stands in for a note-off. It does
// not move time on, so a later event still needs a Wait.
void XmiStream::Note(int channel, int key, int velocity, u32 duration)
{
    m_bytes.insert(m_bytes.end(), {(u8)(0x90 | channel), (u8)key, (u8)velocity});
    Vlq(duration);
}

void XmiStream::Controller(int channel, int controller, int value)
{
    m_bytes.insert(m_bytes.end(), {(u8)(0xB0 | channel), (u8)controller, (u8)value});
}

void XmiStream::Program(int channel, int program)
{
    m_bytes.insert(m_bytes.end(), {(u8)(0xC0 | channel), (u8)program});
}

void XmiStream::Bend(int channel, int value14)
{
    // Low seven bits first: the centre value 8192 is stored as 00 40.
    m_bytes.insert(m_bytes.end(), {(u8)(0xE0 | channel), (u8)(value14 & 0x7F), (u8)((value14 >> 7) & 0x7F)});
}

void XmiStream::Aftertouch(int channel, int key, int value)
{
    m_bytes.insert(m_bytes.end(), {(u8)(0xA0 | channel), (u8)key, (u8)value});
}

void XmiStream::ChannelPressure(int channel, int value)
{
    m_bytes.insert(m_bytes.end(), {(u8)(0xD0 | channel), (u8)value});
}

void XmiStream::Long(u8 status, const std::vector<u8>& data)
{
    m_bytes.push_back(status);
    Vlq((u32)data.size());
    m_bytes.insert(m_bytes.end(), data.begin(), data.end());
}

void XmiStream::Meta(u8 type, const std::vector<u8>& data)
{
    m_bytes.push_back(0xFF);
    m_bytes.push_back(type);
    Vlq((u32)data.size());
    m_bytes.insert(m_bytes.end(), data.begin(), data.end());
}

void XmiStream::Tempo(u32 us)
{
    // Three bytes, high byte first: 500000 gives 07 A1 20.
    Meta(0x51, {(u8)(us >> 16), (u8)(us >> 8), (u8)us});
}

void XmiStream::TimeSignature(int numerator, int denominatorPower)
{
    Meta(0x58, {(u8)numerator, (u8)denominatorPower, 24, 8});
}

void XmiStream::End()
{
    Meta(0x2F, {});
}

void XmiStream::Raw(const std::vector<u8>& bytes)
{
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
}

std::vector<u8> XmiWriteForm(const XmiSequence& seq)
{
    return form(seq);
}

std::vector<u8> XmiWriteCat(const std::vector<XmiSequence>& seqs)
{
    std::vector<u8> body;
    putId(body, "XMID");
    for (auto& s : seqs)
    {
        std::vector<u8> f = form(s);
        body.insert(body.end(), f.begin(), f.end());
    }
    std::vector<u8> out;
    chunk(out, "CAT ", body);
    return out;
}

std::vector<u8> FmTimbre2(int transpose, const FmOperator& mod, u8 fbc, const FmOperator& car)
{
    std::vector<u8> v;
    // The length word counts itself: 2 + 1 + 5 + 1 + 5 = 14.
    put16le(v, 14);
    v.push_back((u8)(i8)transpose);
    putOp(v, mod);
    v.push_back(fbc);
    putOp(v, car);
    return v;
}

std::vector<u8> FmTimbre4(int transpose, const FmOperator& op1, u8 fbc, const FmOperator& op2,
                          const FmOperator& op3, const FmOperator& op4)
{
    std::vector<u8> v;
    put16le(v, 25);
    v.push_back((u8)(i8)transpose);
    putOp(v, op1);
    v.push_back(fbc);
    putOp(v, op2);
    putOp(v, op3);
    v.push_back(0);
    putOp(v, op4);
    return v;
}

std::vector<u8> FmWriteBank(const std::vector<FmBankEntry>& entries)
{
    std::vector<u8> out;
    // Timbre offsets count from the start of the bank, so the first one lies behind the directory:
    // two entries and the closing one take 18 bytes.
    u32 offset = (u32)(entries.size() + 1) * 6;
    for (auto& e : entries)
    {
        out.push_back(e.patch);
        out.push_back(e.bank);
        put32le(out, offset);
        offset += (u32)e.timbre.size();
    }
    out.insert(out.end(), {0xFF, 0xFF});
    // By now offset has passed the last timbre, so the closing entry holds the bank's total size.
    put32le(out, offset);
    for (auto& e : entries)
        out.insert(out.end(), e.timbre.begin(), e.timbre.end());
    return out;
}
