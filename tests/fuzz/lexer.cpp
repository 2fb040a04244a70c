// Texts through the engine lexer with every combination of its flags: tokens
// stay within their buffers whatever the text holds.
#include <cstring>

#include "tests/fuzz/support/fuzzSupport.h"
#include "tests/fuzz/support/fuzzTarget.h"
#include "zulEngine/source/framework/engine.h"
#include "zulEngine/source/core/parser.h"
#include "zulEngine/source/core/taggedMemory.h"

namespace
{
// The first byte is the lexer's flags, the rest the text.
void Run(const u8* data, size_t size)
{
    if (size < 1)
        return;
    zulfuzz::ScopedQuietApp quiet;
    zulParser* parser = zulParser::GetPool().Take();
    parser->SetThrowOnError(true);
    char* text = static_cast<char*>(ZUL_MALLOC(size, zulTag_Static));
    std::memcpy(text, data + 1, size - 1);
    text[size - 1] = 0;
    zulLexer* lexer = parser->PushLexer("fuzz.txt", text, size - 1);
    lexer->SetFlags(data[0] & 0x1F);
    // Every token's bytes are read up to their end, so the sanitizer sees an
    // unterminated one; the sum is kept, or the compiler drops the reads.
    volatile size_t read = 0;
    try
    {
        for (int n = 0; lexer->ReadToken() && n < 100000; ++n)
        {
            if (lexer->GetTokenType() == TT_NUMBER)
                lexer->GetNumber();
            read = read + std::strlen(lexer->GetToken()) + std::strlen(lexer->GetStringValue());
        }
    }
    catch (const zulException&)
    {
    }
    zulParser::ReleaseToPool(parser);
}

void Seeds(zulfuzz::Seeds& out)
{
    out.push_back(std::string(1, '\0') +
                  "shader basic { pass 1; blend = add; value 0x1F -3.5e2 \"quoted \\\" text\" }\n"
                  "// comment\n/* block */ a.b >= c <= d # $ : ; ( ) [ ] , / =\n");
    out.push_back(std::string(1, '\x1F') + "word.other  \t 12.5\n\"unterminated");
    out.push_back(std::string(1, '\x04') + "\"a\" 'b' \x01\x7F\xFF");
}
} // namespace

ZUL_FUZZ_TARGET(lexer, Run, Seeds)
