// Resource files from resources.txt, one line per statement:
//   file <package path>            starts a resource file
//   text <id> "<text>"             a text resource (type 1), \n and \" escapes
//   raw <id> <hex bytes>           a raw resource (type 0)
//   strings <id> "<a>" "<b>" ...   a compound text resource, one item per string
// Ids are decimal or 0x hexadecimal; '#' starts a comment line.
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "tools/demodata/demoPackage.h"
#include "tools/reswriter/resWriter.h"
#include "tools/sndwriter/vocWriter.h"

namespace
{
bool ParseQuoted(const std::string& line, size_t& at, std::string& out)
{
    while (at < line.size() && std::isspace((unsigned char)line[at]))
        ++at;
    if (at >= line.size() || line[at] != '"')
        return false;
    out.clear();
    for (++at; at < line.size(); ++at)
    {
        char c = line[at];
        if (c == '"')
        {
            ++at;
            return true;
        }
        if (c == '\\' && at + 1 < line.size())
        {
            c = line[++at];
            c = c == 'n' ? '\n' : c == '0' ? '\0' : c;
        }
        out += c;
    }
    return false;
}

bool ParseId(const std::string& word, unsigned& id)
{
    char* end = nullptr;
    const unsigned long value = std::strtoul(word.c_str(), &end, 0);
    if (word.empty() || *end || value == 0 || value > 0x1FFF)
        return false;
    id = (unsigned)value;
    return true;
}
} // namespace

bool BuildResources(const DescriptionInput& input, DemoPackage& package, std::string& error)
{
    std::istringstream lines(input.text);
    std::string line;
    std::string current;
    resw::Writer writer;
    int number = 0;
    auto flush = [&]
    {
        if (!current.empty())
            package.Put(current, writer.Bytes());
        writer = resw::Writer();
    };
    while (std::getline(lines, line))
    {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream words(line);
        std::string keyword, idText;
        words >> keyword;
        if (keyword.empty() || keyword[0] == '#')
            continue;
        const std::string where = input.path + ":" + std::to_string(number) + ": ";
        if (keyword == "file")
        {
            flush();
            words >> current;
            if (current.empty())
            {
                error = where + "file needs a package path";
                return false;
            }
            continue;
        }
        unsigned id = 0;
        words >> idText;
        if (current.empty() || !ParseId(idText, id))
        {
            error = where + (current.empty() ? "a resource before any file" : "bad resource id " + idText);
            return false;
        }
        size_t at = line.find(idText) + idText.size();
        if (keyword == "text")
        {
            std::string text;
            if (!ParseQuoted(line, at, text))
            {
                error = where + "text needs a quoted string";
                return false;
            }
            writer.Add((u16)id, 1, text + '\0');
        }
        else if (keyword == "strings")
        {
            std::vector<std::string> items;
            std::string item;
            while (ParseQuoted(line, at, item))
                items.push_back(item + '\0');
            if (items.empty())
            {
                error = where + "strings needs quoted strings";
                return false;
            }
            writer.AddCompound((u16)id, 1, items);
        }
        else if (keyword == "raw")
        {
            std::string bytes, hex;
            while (words >> hex)
            {
                char* end = nullptr;
                const unsigned long v = std::strtoul(hex.c_str(), &end, 16);
                if (*end || v > 255)
                {
                    error = where + "bad byte " + hex;
                    return false;
                }
                bytes += (char)v;
            }
            writer.Add((u16)id, 0, bytes);
        }
        else if (keyword == "tone")
        {
            // tone ID HERTZ MILLISECONDS: a decaying tone as an 8-bit
            // Creative Voice sample at 11111 Hz (rate byte 0xA6).
            double hertz = 0, ms = 0;
            if (!(words >> hertz >> ms) || hertz <= 0 || ms <= 0 || ms > 10000)
            {
                error = where + "tone needs a frequency and a length in milliseconds";
                return false;
            }
            const std::vector<u8> voc =
                VocWrite(SynthTone8(11111, (u32)(11111 * ms / 1000), (float)hertz), 0xA6);
            writer.Add((u16)id, 0, std::string(voc.begin(), voc.end()));
        }
        else
        {
            error = where + "unknown statement " + keyword;
            return false;
        }
    }
    flush();
    return true;
}
