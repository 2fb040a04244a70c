// The list of the fuzz targets linked into a program.
#include "tests/fuzz/support/fuzzTarget.h"

namespace zulfuzz
{
static std::vector<Target>& List()
{
    static std::vector<Target> list;
    return list;
}

bool Register(const Target& target)
{
    List().push_back(target);
    return true;
}

const std::vector<Target>& Targets()
{
    return List();
}
} // namespace zulfuzz
