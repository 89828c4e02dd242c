/* Loaded with LD_PRELOAD into munch-lanes (any build, old or new) to watch what the program hands the
 * window system and the GL driver, without changing the program:
 *   - the time of the first present (SDL_GL_SwapWindow returning), in ms after PROBE_START_NS (a
 *     CLOCK_MONOTONIC reading the launcher took just before exec);
 *   - the bytes given to glBufferData, glBufferSubData, glTexImage2D and glTexSubImage2D, and the
 *     calls to glReadPixels with the time spent in them, printed at exit.
 * PROBE_EXIT_AFTER_SWAPS=N ends the process right after its Nth present (after printing).
 * PROBE_OUT=file appends the lines there instead of stderr.
 * PROBE_TRACE=1 also prints when the window, the GL context, the fonts, the sound device and the pads
 * were opened and how long that took, and the time spent in shader links and texture uploads up to
 * the first present. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

typedef unsigned int GLenum;
typedef int GLint;
typedef int GLsizei;
typedef long GLsizeiptr;
typedef long GLintptr;

static unsigned long long bufferBytes, textureBytes, swaps;
static int reported;

static double linkMs, uploadMs, readMs, firstReadMs;
static unsigned long long reads, readsAtSwap;

static double NowMs(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec * 1e3 + (double)ts.tv_nsec / 1e6;
}

static double CpuMs(void) {
    struct timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (double)ts.tv_sec * 1e3 + (double)ts.tv_nsec / 1e6;
}

static double SinceStartMs(void) {
    const char* start = getenv("PROBE_START_NS");
    if (!start) return -1.0;
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const long long now = (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
    return (double)(now - atoll(start)) / 1e6;
}

static FILE* Out(void) {
    const char* path = getenv("PROBE_OUT");
    FILE* f = path ? fopen(path, "a") : NULL;
    return f ? f : stderr;
}

static void Report(const char* when) {
    FILE* f = Out();
    fprintf(f,
            "probe: %s: %llu presents, buffer bytes %llu, texture bytes %llu; %llu read-backs, %.2f ms (%.2f "
            "ms in the first of a frame)\n",
            when, swaps, bufferBytes, textureBytes, reads, readMs, firstReadMs);
    if (f != stderr) fclose(f);
}

static int BytesPerTexel(GLenum format, GLenum type) {
    int channels = 4;
    switch (format) {
        case 0x1903: /* GL_RED */
        case 0x1906: /* GL_ALPHA */
        case 0x1909: /* GL_LUMINANCE */
            channels = 1;
            break;
        case 0x8227: /* GL_RG */
        case 0x190A: /* GL_LUMINANCE_ALPHA */
            channels = 2;
            break;
        case 0x1907: /* GL_RGB */
            channels = 3;
            break;
        default:
            break;
    }
    if (type == 0x1406 /* GL_FLOAT */) return channels * 4;
    if (type == 0x140B /* GL_HALF_FLOAT */) return channels * 2;
    return channels;
}

/* The next definition of the function being wrapped (the real one). */
#define NEXT(name)                 \
    static __typeof__(&name) real; \
    if (!real) real = (__typeof__(&name))dlsym(RTLD_NEXT, #name)

void glBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
    NEXT(glBufferData);
    if (data && size > 0) bufferBytes += (unsigned long long)size;
    real(target, size, data, usage);
}

void glBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
    NEXT(glBufferSubData);
    if (data && size > 0) bufferBytes += (unsigned long long)size;
    real(target, offset, size, data);
}

void glTexImage2D(GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLint border,
                  GLenum format, GLenum type, const void* data) {
    NEXT(glTexImage2D);
    if (data) textureBytes += (unsigned long long)w * (unsigned long long)h * BytesPerTexel(format, type);
    const double began = NowMs();
    real(target, level, internal, w, h, border, format, type, data);
    if (swaps == 0) uploadMs += NowMs() - began;
}

void glTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format,
                     GLenum type, const void* data) {
    NEXT(glTexSubImage2D);
    if (data) textureBytes += (unsigned long long)w * (unsigned long long)h * BytesPerTexel(format, type);
    real(target, level, x, y, w, h, format, type, data);
}

static void Trace(const char* what, double began) {
    if (!getenv("PROBE_TRACE")) return;
    FILE* f = Out();
    fprintf(f, "probe: %s done %.2f ms after exec, took %.2f ms\n", what, SinceStartMs(), NowMs() - began);
    if (f != stderr) fclose(f);
}

#define TRACED(ret, name, params, args, what) \
    ret name params {                         \
        NEXT(name);                           \
        const double began = NowMs();         \
        ret result = real args;               \
        Trace(what, began);                   \
        return result;                        \
    }

void glReadPixels(GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void* data) {
    NEXT(glReadPixels);
    const double began = NowMs();
    real(x, y, w, h, format, type, data);
    const double took = NowMs() - began;
    readMs += took;
    /* The first read after a present also waits for the frame to be drawn, as the swap would. */
    if (reads++ == readsAtSwap) firstReadMs += took;
}

typedef struct SDL_Window SDL_Window;
typedef void* SDL_GLContext;
typedef struct _TTF_Font TTF_Font;
typedef struct SDL_AudioSpec SDL_AudioSpec;
typedef struct SDL_RWops SDL_RWops;
TRACED(SDL_Window*, SDL_CreateWindow, (const char* t, int x, int y, int w, int h, unsigned flags),
       (t, x, y, w, h, flags), "SDL_CreateWindow")
TRACED(SDL_GLContext, SDL_GL_CreateContext, (SDL_Window * w), (w), "SDL_GL_CreateContext")
TRACED(TTF_Font*, TTF_OpenFont, (const char* file, int size), (file, size), "TTF_OpenFont")
TRACED(TTF_Font*, TTF_OpenFontRW, (SDL_RWops * src, int freesrc, int size), (src, freesrc, size),
       "TTF_OpenFontRW")
TRACED(unsigned, SDL_OpenAudioDevice,
       (const char* device, int capture, const SDL_AudioSpec* want, SDL_AudioSpec* have, int changes),
       (device, capture, want, have, changes), "SDL_OpenAudioDevice")
TRACED(int, SDL_InitSubSystem, (unsigned flags), (flags), "SDL_InitSubSystem")
TRACED(int, SDL_Init, (unsigned flags), (flags), "SDL_Init")

void glLinkProgram(unsigned program) {
    NEXT(glLinkProgram);
    const double began = NowMs();
    real(program);
    if (swaps == 0) linkMs += NowMs() - began;
}

void SDL_GL_SwapWindow(SDL_Window* window) {
    NEXT(SDL_GL_SwapWindow);
    real(window);
    ++swaps;
    readsAtSwap = reads;
    if (swaps == 1) {
        FILE* f = Out();
        fprintf(f,
                "probe: first present %.2f ms after exec (CPU of all threads %.2f ms; shader links %.2f ms, "
                "texture uploads %.2f ms)\n",
                SinceStartMs(), CpuMs(), linkMs, uploadMs);
        if (f != stderr) fclose(f);
    }
    const char* exitAfter = getenv("PROBE_EXIT_AFTER_SWAPS");
    if (exitAfter && swaps >= strtoull(exitAfter, NULL, 10)) {
        Report("exit");
        reported = 1;
        _exit(0);
    }
}

__attribute__((destructor)) static void AtExit(void) {
    if (!reported) Report("exit");
}
