/* Run by the audio leak-check test (leakcheck_audio.sh): loses one block in
 * an SDL audio callback, on SDL's audio thread, and quits normally. The leak
 * check at exit, with the tests' suppressions, must report that block and
 * nothing else: the system libraries' leaks are suppressed by their own
 * frames, never by SDL's library, which is on the stack of every callback it
 * makes. */
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>

static void* volatile zul_leak_probe_sink;
static SDL_atomic_t zul_leak_probe_calls;

static void SDLCALL zul_leak_probe_audio_callback(void* unused, Uint8* stream, int length)
{
    (void)unused;
    SDL_memset(stream, 0, (size_t)length);
    if (SDL_AtomicAdd(&zul_leak_probe_calls, 1) == 0)
    {
        zul_leak_probe_sink = malloc(5432);
        zul_leak_probe_sink = NULL;
    }
}

int main(void)
{
    SDL_SetMainReady();
    if (SDL_Init(SDL_INIT_AUDIO) != 0)
    {
        fprintf(stderr, "no audio: %s\n", SDL_GetError());
        return 2;
    }
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = 22050;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = &zul_leak_probe_audio_callback;
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(NULL, 0, &want, NULL, 0);
    if (device == 0)
    {
        fprintf(stderr, "no audio device: %s\n", SDL_GetError());
        SDL_Quit();
        return 2;
    }
    SDL_PauseAudioDevice(device, 0);
    for (int i = 0; i < 1000 && SDL_AtomicGet(&zul_leak_probe_calls) == 0; ++i)
        SDL_Delay(10);
    SDL_CloseAudioDevice(device);
    SDL_Quit();
    if (SDL_AtomicGet(&zul_leak_probe_calls) == 0)
    {
        fprintf(stderr, "the audio callback never ran\n");
        return 2;
    }
    // Out before the leak check ends the process at exit.
    printf("a block lost on the audio thread\n");
    fflush(stdout);
    return 0;
}
