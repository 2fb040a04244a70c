/* Preloaded into the program by the leak-check app run (leakcheck.sh): loses
 * one block at load. The block is made on a thread of its own that is joined
 * at once, so no stack the leak check scans still holds its address; its
 * address passes through a volatile, so the compiler cannot drop it. */
#include <pthread.h>
#include <stdlib.h>

static void* volatile zul_leak_probe_sink;

void* zul_leak_probe_block(void* unused)
{
    (void)unused;
    zul_leak_probe_sink = malloc(4321);
    zul_leak_probe_sink = NULL;
    return NULL;
}

__attribute__((constructor)) static void zul_leak_probe_start(void)
{
    pthread_t thread;
    if (pthread_create(&thread, NULL, &zul_leak_probe_block, NULL) == 0)
        pthread_join(thread, NULL);
}
