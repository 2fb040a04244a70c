// The LZW stream of compressed resources, written independently of the
// game's resource library so that each can be checked against the other:
// 14-bit codes most significant bit first, dictionary codes 256..16381,
// 16382 reset (after 1000 codes past a full dictionary), 16383 end, then
// 14 zero bits and whole bytes only.
//
// Usage: std::string stored = resw::LzwCompress(raw);
#pragma once
#include <string>

namespace resw
{
std::string LzwCompress(const std::string& data);
} // namespace resw
