// Every fuzz target on its seeds and on every reproducer kept for it, in the
// ordinary test run: a fault once found stays mended.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/fuzz/support/fuzzTarget.h"
#include "tests/fuzz/support/reproducers.h"
#include "tests/support/stateReset.h"
#include "zulEngine/source/core/bind.h"

namespace
{
// The core's commands (seta) and the preprocessor's package hooks, as in
// the fuzz programs.
[[maybe_unused]] const bool s_bound = zultest::AddBind(&bind_zul_core);
class FuzzReplay : public ::testing::TestWithParam<zulfuzz::Target>
{
};

TEST_P(FuzzReplay, SeedsAndReproducers)
{
    zulfuzz::InstallFailureHandlers();
    const zulfuzz::Target& target = GetParam();
    zulfuzz::Seeds seeds;
    target.seeds(seeds);
    EXPECT_FALSE(seeds.empty()) << "a target starts from at least one seed";
    for (size_t i = 0; i < seeds.size(); ++i)
    {
        SCOPED_TRACE("seed " + std::to_string(i));
        target.entry(reinterpret_cast<const std::uint8_t*>(seeds[i].data()), seeds[i].size());
    }
    for (size_t i = 0; i < zulfuzz::kReproducerCount; ++i)
    {
        const zulfuzz::Reproducer& r = zulfuzz::kReproducers[i];
        if (std::string(r.target) != target.name)
            continue;
        SCOPED_TRACE(std::string("reproducer ") + r.name);
        target.entry(r.data, r.size);
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(zulfuzz::Targets()),
                         [](const ::testing::TestParamInfo<zulfuzz::Target>& info)
                         { return std::string(info.param.name); });

TEST(FuzzReplayFiles, EveryReproducerFolderNamesATarget)
{
    std::set<std::string> names;
    for (const zulfuzz::Target& target : zulfuzz::Targets())
        names.insert(target.name);
    for (size_t i = 0; i < zulfuzz::kReproducerCount; ++i)
        EXPECT_TRUE(names.count(zulfuzz::kReproducers[i].target))
            << "tests/fuzz/" << zulfuzz::kReproducers[i].target << "/" << zulfuzz::kReproducers[i].name;
}
} // namespace
