// The start-up wiring of zul_audio: its settings and the sound-file decoders
// (wav, ogg, flac) for file and memory sources. bind_zul_audio() is called,
// lowest layer first, by the program's start-up (app/bindLayers.cpp) and by
// the tests that need it; calling it again changes nothing.
#pragma once

void bind_zul_audio();

// Each file's share of the bind, called only by bind_zul_audio.
namespace zulBind
{
void Audio();
void DecoderWave();
void DecoderVorbis();
void DecoderFlac();
} // namespace zulBind
