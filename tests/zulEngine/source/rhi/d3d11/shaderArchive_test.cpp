// The "d3d11" shader archive: what the writer stores the reader gives back,
// and damaged archives are refused with a reason instead of being trusted.
#include <gtest/gtest.h>

#include <cstring>

#include "zulEngine/source/core/archive.h"
#include "zulEngine/source/rhi/d3d11/shaderArchiveD3D11.h"

namespace
{
// Checks that shader programs survive being written to archive bytes and read back, and that bad
// input is turned away. SampleStage fills one stage record whose parts agree with each other,
// Sample pairs such records into two programs, and Bytes turns programs into the flat bytes that
// zulD3D11Archive::Read takes. The byte passed to SampleStage differs in the four stages, so a
// reader that swapped stages or programs would show up in the comparison. Damage is done in two
// places: to the records before writing, which gives a well-formed archive with contradictory
// contents, or to the finished bytes.
zulD3D11StageRecord SampleStage(u8 codeByte)
{
    zulD3D11StageRecord s;
    s.byteCode = {0x44, 0x58, 0x42, 0x43, codeByte};
    zulD3D11SignatureParam in;
    in.semanticName = "ATTRIB";
    in.semanticIndex = 2;
    in.reg = 1;
    in.componentType = 3;
    in.mask = 0x7;
    in.readWriteMask = 0x3;
    s.inputs = {in};
    zulD3D11SignatureParam out;
    out.semanticName = "SV_Position";
    out.systemValueType = 1;
    out.mask = 0xF;
    s.outputs = {out};
    zulD3D11ConstBufferInfo view;
    view.name = "RenderView";
    view.bindSlot = 1;
    view.variables = 2;
    view.size = 128;
    zulD3D11ConstBufferInfo globals;
    globals.name = "$Globals";
    globals.global = true;
    globals.variables = 1;
    globals.size = 16;
    // The order counts: globalIndex below is a position in this list, so $Globals must stay second
    // for index 1 to name it.
    s.constBuffers = {view, globals};
    // The variables follow the order of the buffers that hold them, and offsets restart in each
    // buffer. RenderView takes two, at 0 to 63 and 64 to 127, which fills its 128 bytes; uColour
    // takes 0 to 15 of the 16 bytes of $Globals.
    zulD3D11VariableInfo proj{"uProjectionMatrix", 0, 64, 2, 0, 0, 0, 0};
    zulD3D11VariableInfo model{"uModelViewMatrix", 64, 64, 2, 0, 0, 0, 0};
    zulD3D11VariableInfo colour{"uColour", 0, 16, 2, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0};
    s.variables = {proj, model, colour};
    s.constBufferCount = 2;
    // The sum of the two buffer sizes, 128 + 16.
    s.totalConstantSize = 144;
    s.globalIndex = 1;
    return s;
}

std::vector<u8> Bytes(const std::vector<zulD3D11ArchiveProgram>& programs)
{
    zulArchive root;
    zulD3D11Archive::Write(programs, root);
    // The bytes are copied out because root owns its data and is gone when the function returns.
    return std::vector<u8>(root.GetData(), root.GetData() + root.GetSize());
}

std::vector<zulD3D11ArchiveProgram> Sample()
{
    zulD3D11ArchiveProgram a{"_default", SampleStage(1), SampleStage(2)};
    zulD3D11ArchiveProgram b{"progs/color", SampleStage(3), SampleStage(4)};
    // A stage without constant buffers has to drop its variables as well, since variables that
    // belong to no buffer are refused. Index 0 is accepted here although the list is empty.
    b.pixel.constBuffers.clear();
    b.pixel.variables.clear();
    b.pixel.constBufferCount = 0;
    b.pixel.globalIndex = 0;
    return {a, b};
}

void ExpectSameStage(const zulD3D11StageRecord& a, const zulD3D11StageRecord& b)
{
    EXPECT_EQ(a.byteCode, b.byteCode);
    // The size checks are fatal because the loops index both lists with one counter. A fatal check
    // leaves only this helper; the calling test carries on with its next statement.
    ASSERT_EQ(a.inputs.size(), b.inputs.size());
    for (size_t i = 0; i < a.inputs.size(); ++i)
    {
        EXPECT_EQ(a.inputs[i].semanticName, b.inputs[i].semanticName);
        EXPECT_EQ(a.inputs[i].semanticIndex, b.inputs[i].semanticIndex);
        EXPECT_EQ(a.inputs[i].mask, b.inputs[i].mask);
        EXPECT_EQ(a.inputs[i].readWriteMask, b.inputs[i].readWriteMask);
        EXPECT_EQ(a.inputs[i].componentType, b.inputs[i].componentType);
    }
    ASSERT_EQ(a.outputs.size(), b.outputs.size());
    ASSERT_EQ(a.constBuffers.size(), b.constBuffers.size());
    for (size_t i = 0; i < a.constBuffers.size(); ++i)
    {
        EXPECT_EQ(a.constBuffers[i].name, b.constBuffers[i].name);
        EXPECT_EQ(a.constBuffers[i].bindSlot, b.constBuffers[i].bindSlot);
        EXPECT_EQ(a.constBuffers[i].global, b.constBuffers[i].global);
        EXPECT_EQ(a.constBuffers[i].size, b.constBuffers[i].size);
        EXPECT_EQ(a.constBuffers[i].variables, b.constBuffers[i].variables);
    }
    ASSERT_EQ(a.variables.size(), b.variables.size());
    for (size_t i = 0; i < a.variables.size(); ++i)
    {
        EXPECT_EQ(a.variables[i].name, b.variables[i].name);
        EXPECT_EQ(a.variables[i].startOffset, b.variables[i].startOffset);
        EXPECT_EQ(a.variables[i].size, b.variables[i].size);
        EXPECT_EQ(a.variables[i].startTexture, b.variables[i].startTexture);
    }
    EXPECT_EQ(a.globalIndex, b.globalIndex);
    EXPECT_EQ(a.totalConstantSize, b.totalConstantSize);
}
} // namespace

TEST(D3D11ShaderArchive, WhatIsWrittenIsReadBack)
{
    const std::vector<zulD3D11ArchiveProgram> programs = Sample();
    const std::vector<u8> bytes = Bytes(programs);
    // Every nested archive sits on a multiple of 8, one-byte masks included.
    EXPECT_EQ(bytes.size() % 8, 0u);
    std::vector<zulD3D11ArchiveProgram> read;
    zulStr why;
    ASSERT_TRUE(zulD3D11Archive::Read(bytes.data(), bytes.size(), read, why)) << why.CStr();
    ASSERT_EQ(read.size(), 2u);
    for (size_t i = 0; i < read.size(); ++i)
    {
        EXPECT_EQ(read[i].name, programs[i].name);
        ExpectSameStage(read[i].vertex, programs[i].vertex);
        ExpectSameStage(read[i].pixel, programs[i].pixel);
    }
    // An archive of no programs is well formed too.
    const std::vector<u8> empty = Bytes({});
    // The list still holds the two programs of the first read, so finding it empty afterwards
    // shows that Read replaces the old contents and does not append.
    EXPECT_TRUE(zulD3D11Archive::Read(empty.data(), empty.size(), read, why)) << why.CStr();
    EXPECT_TRUE(read.empty());
}

TEST(D3D11ShaderArchive, GlobalsAreKnownByNameInAnyCase)
{
    EXPECT_TRUE(zulD3D11Archive::IsGlobalsName("$Globals"));
    EXPECT_TRUE(zulD3D11Archive::IsGlobalsName("$GLOBALS"));
    EXPECT_FALSE(zulD3D11Archive::IsGlobalsName("Globals"));
    EXPECT_FALSE(zulD3D11Archive::IsGlobalsName(nullptr));
}

TEST(D3D11ShaderArchive, DamagedArchivesAreRefusedWithAReason)
{
    struct Case
    {
        const char* what;
        // Plain function pointers are enough because the lambdas below capture nothing. Sample
        // gives fresh programs for each case, so one damage never reaches the next.
        void (*damage)(std::vector<zulD3D11ArchiveProgram>&);
        const char* reason;
    };
    // Each case breaks one rule. An offset of 8 puts a 16-byte variable at 8 to 23 of a 16-byte
    // buffer; a count of 5 after RenderView's 2 asks for 7 variables where 3 exist; a count of 0
    // leaves uColour without a buffer; index 9 is past two buffers.
    const Case cases[] = {
        {"variable past its buffer", [](auto& p) { p[0].vertex.variables[2].startOffset = 8; }, "outside"},
        {"buffer names too many variables", [](auto& p) { p[0].vertex.constBuffers[1].variables = 5; },
         "more variables"},
        {"variables of no buffer", [](auto& p) { p[0].vertex.constBuffers[1].variables = 0; }, "no constant"},
        {"global index past the buffers", [](auto& p) { p[0].pixel.globalIndex = 9; }, "global buffer index"},
        {"$Globals not marked global", [](auto& p) { p[0].vertex.constBuffers[1].global = false; },
         "$Globals is not marked global"},
        {"no byte code", [](auto& p) { p[1].pixel.byteCode.clear(); }, "byte code"},
    };
    for (const Case& c : cases)
    {
        std::vector<zulD3D11ArchiveProgram> programs = Sample();
        c.damage(programs);
        const std::vector<u8> bytes = Bytes(programs);
        std::vector<zulD3D11ArchiveProgram> read;
        zulStr why;
        EXPECT_FALSE(zulD3D11Archive::Read(bytes.data(), bytes.size(), read, why)) << c.what;
        // Only a fragment of the message is matched, so the wording around it may change. Matching
        // it at all shows that the archive was refused for this damage and not for some other
        // cause.
        EXPECT_NE(std::string(why.CStr()).find(c.reason), std::string::npos) << c.what << ": " << why.CStr();
        // The last case damages the second program only, so this also shows that a good first
        // program is not handed out from a refused archive.
        EXPECT_TRUE(read.empty()) << c.what;
    }
}

TEST(D3D11ShaderArchive, TruncatedOrAlteredBytesNeverReadOutside)
{
    const std::vector<u8> good = Bytes(Sample());
    zulStr why;
    std::vector<zulD3D11ArchiveProgram> read;
    EXPECT_FALSE(zulD3D11Archive::Read(nullptr, 0, read, why));
    EXPECT_FALSE(why.Length() == 0);
    // Every truncation is refused (the sanitizers catch any read past the end).
    for (size_t size = 0; size < good.size(); size += 7)
    {
        // A vector of exactly the cut size makes a read past the end leave the allocation, where a
        // sanitizer can see it.
        std::vector<u8> cut(good.begin(), good.begin() + size);
        // Cleared so that the reason checked below must come from this call.
        why = "";
        EXPECT_FALSE(zulD3D11Archive::Read(cut.data(), cut.size(), read, why)) << size;
        EXPECT_TRUE(why.Length() > 0) << size;
    }
    // A root of another block count.
    zulArchive two;
    two.AddBlock("a", 1);
    two.AddBlock("b", 1);
    why = "";
    EXPECT_FALSE(zulD3D11Archive::Read(two.GetData(), two.GetSize(), read, why));
    EXPECT_NE(std::string(why.CStr()).find("3 blocks"), std::string::npos) << why.CStr();
    // Single-byte changes anywhere: read or refused, never a fault.
    for (size_t at = 0; at < good.size(); ++at)
    {
        std::vector<u8> bent = good;
        // XOR with a non-zero value changes the byte whatever it was: 0x44 becomes 0xE1.
        bent[at] ^= 0xA5;
        zulD3D11Archive::Read(bent.data(), bent.size(), read, why);
    }
}
