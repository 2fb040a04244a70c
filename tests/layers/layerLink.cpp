// A program that takes the address of one function of one library and is
// linked with that library alone. Taking the address makes the linker pull
// the object file that defines it, and with it everything that file needs:
// a library whose own link list misses a lower one fails to link here.
// LAYER_HEADER and LAYER_SYMBOL come from the build (tests/layers).
#include LAYER_HEADER

namespace
{
// Works for free functions and member functions alike; the volatile store
// keeps the compiler from folding the reference away.
template <class T> bool Referenced(T address)
{
    volatile T kept = address;
    T read = kept;
    return read != nullptr;
}
} // namespace

int main()
{
    return Referenced(&LAYER_SYMBOL) ? 0 : 1;
}
