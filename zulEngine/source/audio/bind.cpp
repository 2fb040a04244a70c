/*
 * Binds the audio settings first, then the three sound-file decoders.
 */
#include "zulEngine/source/audio/bind.h"

void bind_zul_audio()
{
    zulBind::Audio();
    zulBind::DecoderWave();
    zulBind::DecoderVorbis();
    zulBind::DecoderFlac();
}
