// Assemblers of two resource item types from small readable descriptions:
// polygon-object programs and animation scripts. One item per text; lines
// hold one record each, '#' starts a comment. Numbers are decimal or 0x
// hexadecimal integers, or 16.16 fixed-point values when written with a
// decimal point ("1.5"); "rgb:R,G,B" is a packed colour.
//
// Polygon objects: "scale S" and "length L" set the two header words; a
// line "name:" is a label; records are written by opcode name, e.g.
//   define_points 0  -1.0 -1.0 4.0  1.0 -1.0 4.0  0.0 1.0 4.0
//   set_color 5
//   poly 0 1 2
//   jump_if_backfacing skip 0 0 -1.0  0 0 4.0
//   end
// Jump, sort and call operands are labels. "op N" and "i16 V", "i32 V"
// emit raw words (for deliberately broken programs in tests).
//
// Animations: "anim V0 V1 FRAME_ID [depth D] [relative]" first, then
//   show 2 / wait 10 / run 1 3 10 / loop 3 ... endloop / move 1 0 -1 /
//   rates 500 0 0 / palette 7 255 0 0 / signal 9 / set_id 0x501 /
//   frame 0x05010003 / nop3 / stop / end / restart / finish K / op N
//
// Usage: std::string bytes, error;
//        if (!resw::AssemblePolyObj(text, bytes, error)) report(error);
#pragma once
#include <string>

namespace resw
{
bool AssemblePolyObj(const std::string& text, std::string& out, std::string& error);
bool AssembleAnim(const std::string& text, std::string& out, std::string& error);
} // namespace resw
