// Writers of the classic music formats: XMIDI event streams (notes with
// durations, controllers, programs, bends, long and meta events), XMIDI
// files as a lone "FORM" or a "CAT " of several forms with "TIMB" and "RBRN"
// chunks, FM timbres of 14 and 25 bytes and timbre banks.
//
// Usage:
//   XmiStream s;  s.Program(1, 5); s.Note(1, 60, 100, 30); s.Wait(30); s.End();
//   XmiSequence q; q.events = s.Bytes(); q.timbres = {{5, 0}};
//   std::vector<u8> file = XmiWriteForm(q);
#pragma once
#include <string>
#include <vector>

#include "zulEngine/source/common/ztypes.h"

class XmiStream
{
public:
    // Ticks of 1/120 s before the next event (split into interval bytes).
    void Wait(u32 ticks);
    void Note(int channel, int key, int velocity, u32 duration);
    void Controller(int channel, int controller, int value);
    void Program(int channel, int program);
    void Bend(int channel, int value14);
    void Aftertouch(int channel, int key, int value);
    void ChannelPressure(int channel, int value);
    void Long(u8 status, const std::vector<u8>& data);
    void Meta(u8 type, const std::vector<u8>& data);
    void Tempo(u32 microsPerQuarter);
    void TimeSignature(int numerator, int denominatorPower);
    void End();
    // Byte offset of the next event (for branch points).
    u32 Offset() const { return (u32)m_bytes.size(); }
    const std::vector<u8>& Bytes() const { return m_bytes; }
    void Raw(const std::vector<u8>& bytes);

private:
    void Vlq(u32 value);
    std::vector<u8> m_bytes;
};

struct XmiSequence
{
    std::vector<std::pair<u8, u8>> timbres;    // {patch, bank}
    std::vector<std::pair<u16, u32>> branches; // {id, offset into the events}
    std::vector<u8> events;
};

std::vector<u8> XmiWriteForm(const XmiSequence& seq);
std::vector<u8> XmiWriteCat(const std::vector<XmiSequence>& seqs);

struct FmOperator
{
    u8 reg20, reg40, reg60, reg80, regE0;
};

// A two-operator timbre (14 bytes) or, with ops 3 and 4, a four-operator one (25 bytes).
std::vector<u8> FmTimbre2(int transpose, const FmOperator& mod, u8 feedbackConnection, const FmOperator& car);
std::vector<u8> FmTimbre4(int transpose, const FmOperator& op1, u8 feedbackConnection, const FmOperator& op2,
                          const FmOperator& op3, const FmOperator& op4);

struct FmBankEntry
{
    u8 patch, bank;
    std::vector<u8> timbre;
};
// Directory of {patch, bank, offset} ending with a {0xFF, 0xFF} entry, then the timbres.
std::vector<u8> FmWriteBank(const std::vector<FmBankEntry>& entries);
