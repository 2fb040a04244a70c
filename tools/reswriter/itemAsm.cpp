// The polygon-object and animation assemblers.
#include "tools/reswriter/itemAsm.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <vector>

namespace resw
{
namespace
{
typedef std::vector<std::string> Tokens;

// Blank and comment-only lines leave an empty entry instead of being dropped, so an index into the
// result still matches the line number that where() reports.
std::vector<Tokens> split_lines(const std::string& text)
{
    std::vector<Tokens> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
    {
        size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        std::istringstream ls(line);
        Tokens t;
        std::string w;
        while (ls >> w)
            t.push_back(w);
        lines.push_back(t);
    }
    return lines;
}

// Tries the two prefixes first, then a decimal point, then a plain integer. Base 0 lets strtoll
// take 0x as hexadecimal, and also a leading 0 as octal: 010 reads as 8. On false, v may already
// have been overwritten.
bool parse_number(const std::string& s, long long& v)
{
    if (s.compare(0, 4, "rgb:") == 0)
    {
        int r, g, b;
        if (std::sscanf(s.c_str() + 4, "%d,%d,%d", &r, &g, &b) != 3)
            return false;
        // Red starts at bit 2, green at bit 13 and blue at bit 24: rgb:1,2,3 gives 0x03004004.
        v = (long long)(((unsigned)(b & 255) << 24) | ((unsigned)(g & 255) << 13) |
                        ((unsigned)(r & 255) << 2));
        return true;
    }
    if (s.compare(0, 5, "slot:") == 0)
    {
        char* end;
        long k = std::strtol(s.c_str() + 5, &end, 0);
        // slot:0 gives 784 and each further slot adds 4, so slot:2 gives 792.
        v = 4 * (196 + k);
        return *end == 0;
    }
    char* end;
    if (s.find('.') != std::string::npos)
    {
        double d = std::strtod(s.c_str(), &end);
        // Rounds to the nearest 1/65536: -0.25 becomes -16384.
        v = (long long)std::llround(d * 65536.0);
        return *end == 0;
    }
    v = std::strtoll(s.c_str(), &end, 0);
    return !s.empty() && *end == 0;
}

// Keeps the low 16 bits, low byte first, so a negative value comes out in two's complement: -2 is
// written as FE FF.
void put16(std::string& out, long long v)
{
    out += (char)(v & 0xFF);
    out += (char)((v >> 8) & 0xFF);
}
void put32(std::string& out, long long v)
{
    put16(out, v & 0xFFFF);
    put16(out, (v >> 16) & 0xFFFF);
}

// Layout of one record. The two strings drive both the operand check and the bytes written, so
// changing a layout also changes which source lines are accepted.
struct OpInfo
{
    int code;
    // Operand kinds: 'h' 16-bit, 'w' 32-bit, 'b' byte, 'L' 16-bit label
    // offset; a trailing group in [] repeats, preceded by its count ('n'
    // 16-bit count, inferred).
    const char* fixed;
    // Null for a record without a repeating group; no count word is written then.
    const char* repeat;
    bool count_first; // the repeat count comes before the fixed operands
};

// Built on first use and kept for later calls. Codes 16 to 19 and 34 have no name here; a text can
// still emit them with "op".
const std::map<std::string, OpInfo>& polyobj_ops()
{
    static const std::map<std::string, OpInfo> ops = {
        {"end", {0, "", nullptr, false}},
        {"jump_if_backfacing", {1, "Lwwwwww", nullptr, false}},
        {"line", {2, "hh", nullptr, false}},
        {"define_points", {3, "h", "www", true}},
        {"poly", {4, "", "h", false}},
        {"set_color", {5, "h", nullptr, false}},
        {"sort_by_normal", {6, "wwwwwwLL", nullptr, false}},
        {"end7", {7, "", nullptr, false}},
        {"set_point_shades", {8, "", "hh", false}},
        {"set_shade", {9, "h", nullptr, false}},
        {"add_point_x", {10, "hhw", nullptr, false}},
        {"add_point_y", {11, "hhw", nullptr, false}},
        {"add_point_z", {12, "hhw", nullptr, false}},
        {"add_point_xy", {13, "hhww", nullptr, false}},
        {"add_point_xz", {14, "hhww", nullptr, false}},
        {"add_point_yz", {15, "hhww", nullptr, false}},
        {"call", {20, "L", nullptr, false}},
        {"define_point", {21, "hwww", nullptr, false}},
        {"define_shaded_point", {22, "hwwwh", nullptr, false}},
        {"copy_params_to_vars", {23, "hhh", nullptr, false}},
        {"copy_params_to_var_ptr", {24, "hhh", nullptr, false}},
        {"shade_from_var", {25, "h", nullptr, false}},
        {"shade_from_param", {26, "h", nullptr, false}},
        {"color_from_param", {27, "h", nullptr, false}},
        {"color_lookup_param", {28, "hh", nullptr, false}},
        {"set_point_rgbs", {29, "", "hwx", false}},
        {"set_poly_mode", {30, "h", nullptr, false}},
        {"color_from_var", {31, "h", nullptr, false}},
        {"color_lookup_var", {32, "hh", nullptr, false}},
        {"end33", {33, "", nullptr, false}},
        {"copy_point_ref", {35, "hh", nullptr, false}},
        {"set_point_uv", {36, "hww", nullptr, false}},
        {"set_point_uvs", {37, "", "hww", false}},
        {"tmap_poly", {38, "h", "h", false}},
        {"skip8", {39, "xxx", nullptr, false}},
    };
    return ops;
}

// Every kind other than 'w' and 'b' is two bytes, which covers 'h' and 'L'.
int operand_size(char k)
{
    return k == 'w' ? 4 : k == 'b' ? 1 : 2;
}

// 'x' operands are padding words the interpreter does not read: 16-bit
// (skip8) or, inside set_point_rgbs, 32-bit.
int pad_size(const OpInfo& op)
{
    return op.code == 29 ? 4 : 2;
}

std::string where(size_t line)
{
    return "line " + std::to_string(line + 1) + ": ";
}
} // namespace

// Runs the same code over the text twice, because a jump may name a label further down: the first
// pass finds where each label lies, the second fills in the offsets. Both passes must therefore
// produce records of equal size. On failure out keeps its old contents and error names the line.
bool AssemblePolyObj(const std::string& text, std::string& out, std::string& error)
{
    std::vector<Tokens> lines = split_lines(text);
    long long scale = 0, length = 0;
    std::map<std::string, long long> labels;
    // Pass 1 measures records and places labels; pass 2 writes them.
    for (int pass = 0; pass < 2; pass++)
    {
        std::string body;
        for (size_t ln = 0; ln < lines.size(); ln++)
        {
            const Tokens& t = lines[ln];
            if (t.empty())
                continue;
            // Position in the finished item. The two 16-bit header words are put in front only at
            // the end, so the first record already counts from 4.
            long long at = 4 + (long long)body.size();
            const std::string& name = t[0];
            // A label must stand alone on its line. It writes no bytes, so it marks the position
            // of the next record.
            if (name.back() == ':' && t.size() == 1)
            {
                labels[name.substr(0, name.size() - 1)] = at;
                continue;
            }
            long long v;
            // scale and length only set header values, so they may stand on any line and the last
            // one wins; length is taken as given, not measured from the body. The other three
            // write straight into the body and bypass the operand table.
            if (name == "scale" || name == "length" || name == "op" || name == "i16" || name == "i32")
            {
                if (t.size() != 2 || !parse_number(t[1], v))
                {
                    error = where(ln) + name + " takes one number";
                    return false;
                }
                if (name == "scale")
                    scale = v;
                else if (name == "length")
                    length = v;
                else if (name == "i32")
                    put32(body, v);
                else
                    put16(body, v);
                continue;
            }
            auto it = polyobj_ops().find(name);
            if (it == polyobj_ops().end())
            {
                error = where(ln) + "unknown record \"" + name + "\"";
                return false;
            }
            const OpInfo& op = it->second;
            size_t nfixed = std::strlen(op.fixed), nrep = op.repeat ? std::strlen(op.repeat) : 0;
            size_t given = t.size() - 1;
            size_t count = 0;
            // The operands left after the fixed ones must fill whole groups. "define_points 0"
            // followed by nine numbers has 10 operands, 1 of them fixed, so the count is 9 / 3 =
            // 3. In set_point_rgbs a group is "hwx", of which the author writes two. The fixed
            // part of a repeating record must hold no 'x', since nfixed counts all its letters as
            // given words.
            if (op.repeat)
            {
                // 'x' in a repeat group is padding: not written by the author.
                size_t written = 0;
                for (size_t k = 0; k < nrep; k++)
                    written += op.repeat[k] != 'x';
                if (given < nfixed || (given - nfixed) % written != 0)
                {
                    error = where(ln) + name + ": wrong number of operands";
                    return false;
                }
                count = (given - nfixed) / written;
            }
            else
            {
                size_t written = 0;
                for (size_t k = 0; k < nfixed; k++)
                    written += op.fixed[k] != 'x';
                if (given != written)
                {
                    error = where(ln) + name + ": expected " + std::to_string(written) + " operands";
                    return false;
                }
            }
            // The record is collected apart from body and added when complete; at still refers to
            // its opcode word while the operands are written.
            std::string rec;
            put16(rec, op.code);
            size_t arg = 1;
            // Appends one operand to rec and moves on to the next source word. Padding writes
            // zeros and uses up no word, which is why the count check leaves it out. On false,
            // error is already set.
            auto emit = [&](char k) -> bool
            {
                if (k == 'x')
                {
                    if (pad_size(op) == 4)
                        put32(rec, 0);
                    else
                        put16(rec, 0);
                    return true;
                }
                const std::string& s = t[arg++];
                if (k == 'L')
                {
                    // In the first pass the offset is written as 0: later labels are not known
                    // yet, but the two bytes must still be counted.
                    long long target = 0;
                    if (pass == 1)
                    {
                        auto l = labels.find(s);
                        if (l == labels.end())
                        {
                            error = where(ln) + "unknown label \"" + s + "\"";
                            return false;
                        }
                        // Offsets count from the record's own opcode word, not from the operand: a
                        // record at 20 that names a label at 52 stores 32. A label further up
                        // gives a negative offset.
                        target = l->second - at;
                    }
                    put16(rec, target);
                    return true;
                }
                if (!parse_number(s, v))
                {
                    error = where(ln) + "bad number \"" + s + "\"";
                    return false;
                }
                if (operand_size(k) == 4)
                    put32(rec, v);
                else
                    put16(rec, v);
                return true;
            };
            // The count's place depends on the record. "tmap_poly 5 0 1 2" writes 38, 5, 3, 0, 1,
            // 2 with the count after the fixed operand, while define_points writes its count
            // directly after the opcode.
            if (op.repeat && !op.count_first)
            {
                for (size_t k = 0; k < nfixed; k++)
                    if (!emit(op.fixed[k]))
                        return false;
                put16(rec, (long long)count);
            }
            else if (op.repeat)
            {
                put16(rec, (long long)count);
                for (size_t k = 0; k < nfixed; k++)
                    if (!emit(op.fixed[k]))
                        return false;
            }
            else
                for (size_t k = 0; k < nfixed; k++)
                    if (!emit(op.fixed[k]))
                        return false;
            for (size_t c = 0; c < count; c++)
                for (size_t k = 0; k < nrep; k++)
                    if (!emit(op.repeat[k]))
                        return false;
            body += rec;
        }
        // Only the second pass holds real label offsets. Length goes before scale, and these four
        // bytes are the 4 that at started from.
        if (pass == 1)
        {
            out.clear();
            put16(out, length);
            put16(out, scale);
            out += body;
        }
    }
    return true;
}

// One pass is enough here, as steps refer to no labels. Header and script grow separately and are
// joined at the end, so out is changed only on success.
bool AssembleAnim(const std::string& text, std::string& out, std::string& error)
{
    std::vector<Tokens> lines = split_lines(text);
    std::string header, script;
    bool have_header = false;
    for (size_t ln = 0; ln < lines.size(); ln++)
    {
        const Tokens& t = lines[ln];
        if (t.empty())
            continue;
        std::vector<long long> n;
        const std::string& name = t[0];
        if (name == "anim")
        {
            long long v0, v1, id, depth = 0, flags = 0;
            if (t.size() < 4 || !parse_number(t[1], v0) || !parse_number(t[2], v1) || !parse_number(t[3], id))
            {
                error = where(ln) + "anim V0 V1 FRAME_ID [depth D] [relative]";
                return false;
            }
            // "depth" also takes the word after it, hence the extra k++. If that word is missing
            // or not a number, the branch fails and "depth" itself is reported as an unknown
            // option.
            for (size_t k = 4; k < t.size(); k++)
            {
                if (t[k] == "relative")
                    flags |= 2;
                else if (t[k] == "depth" && k + 1 < t.size() && parse_number(t[k + 1], depth))
                    k++;
                else
                {
                    error = where(ln) + "unknown anim option \"" + t[k] + "\"";
                    return false;
                }
            }
            // The header is 14 bytes: three words, four zero bytes, then depth and flags. Clearing
            // it first means a further anim line replaces the header instead of lengthening it.
            header.clear();
            put16(header, v0);
            put16(header, v1);
            put16(header, id);
            put32(header, 0);
            put16(header, depth);
            put16(header, flags);
            have_header = true;
            continue;
        }
        // All operands are read before the step's name is looked up, so a bad number is reported
        // ahead of an unknown name.
        for (size_t k = 1; k < t.size(); k++)
        {
            long long v;
            if (!parse_number(t[k], v))
            {
                error = where(ln) + "bad number \"" + t[k] + "\"";
                return false;
            }
            n.push_back(v);
        }
        // name, opcode, operand layout (b byte, h 16-bit, w 32-bit), fixed kind byte
        struct Form
        {
            const char* name;
            // With -1 no opcode byte is written; for "op" the operand itself serves as the opcode.
            int op;
            const char* layout;
            // Byte added after the operands, or -1 for none. stop, end and restart share opcode 12
            // and differ only in this byte; finish takes it as an operand, so "finish 1" writes
            // the same two bytes as "end".
            int kind;
        };
        static const Form forms[] = {
            {"frame", 0, "w", -1},      {"set_id", 1, "h", -1}, {"show", 2, "b", -1},
            {"wait", 3, "h", -1},       {"run", 4, "bbh", -1},  {"loop", 5, "h", -1},
            {"endloop", 6, "", -1},     {"move", 7, "bbb", -1}, {"rates", 8, "www", -1},
            {"palette", 9, "bbbb", -1}, {"nop3", 10, "", -1},   {"signal", 11, "h", -1},
            {"stop", 12, "", 0},        {"end", 12, "", 1},     {"restart", 12, "", 2},
            {"finish", 12, "b", -1},    {"op", -1, "b", -1},
        };
        const Form* f = nullptr;
        for (const Form& c : forms)
            if (name == c.name)
                f = &c;
        if (!f)
        {
            error = where(ln) + "unknown step \"" + name + "\"";
            return false;
        }
        size_t want = std::strlen(f->layout);
        if (n.size() != want)
        {
            error = where(ln) + name + ": expected " + std::to_string(want) + " operands";
            return false;
        }
        if (f->op >= 0)
            script += (char)f->op;
        // nop3 has three zero bytes after its opcode that no operand stands for.
        if (f->op == 10)
            script.append(3, '\0');
        // Operands are packed without alignment: "run 1 3 10" becomes 04 01 03 0A 00.
        for (size_t k = 0; k < want; k++)
        {
            char c = f->layout[k];
            if (c == 'b')
                script += (char)(n[k] & 0xFF);
            else if (c == 'h')
                put16(script, n[k]);
            else
                put32(script, n[k]);
        }
        if (f->kind >= 0)
            script += (char)f->kind;
    }
    if (!have_header)
    {
        error = "an animation starts with an \"anim\" line";
        return false;
    }
    out = header + script;
    return true;
}
} // namespace resw
