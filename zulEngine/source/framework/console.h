// The drop-down console: a scroll-back ring of coloured lines that every
// engine message reaches, an editable input line with history and name
// completion, the history kept in "consoleHistory.txt" in the user folder,
// and its overlay over the top 68% of the window. It sees every input event
// before the game; the backquote key opens and closes it. Printing may come
// from any thread; everything else runs on the main thread.
//
// Usage: the engine calls zul::cConsole's Init, HandleEvent, Tick, Draw and
// SaveHistoryBufferToFile in its steps; zul::cConsole->Print(colour,
// "text\n") prints directly.
#pragma once
#include <atomic>
#include <mutex>

#include "zulEngine/source/common/array.h"
#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/common/ztypes.h"
#include "zulEngine/source/common/platformApp.h"

struct zulInputEvent;
class zulFont;

class zulInteractiveTextBufferBase
{
public:
    virtual ~zulInteractiveTextBufferBase() {}
};

template <u32 Lines, u32 Blink, u32 LineBytes, u32 HistoryBytes>
class zulInteractiveTextBuffer : public zulInteractiveTextBufferBase
{
public:
    static constexpr u32 kLines = Lines;
    static constexpr u32 kBlink = Blink;
    static constexpr u32 kLineBytes = LineBytes;
    static constexpr u32 kHistoryBytes = HistoryBytes;
    static constexpr i32 kHistoryLines = 16;
};

class zulConsole : public zulInteractiveTextBuffer<1024, 350, 512, 512>
{
public:
    enum : i32
    {
        STATE_OPEN = 0,
        STATE_CLOSED = 1
    };

    zulConsole();
    ~zulConsole() override {}

    // Font, shifted-character table, then the history file.
    void Init();
    void Clear();
    // Cuts at each '\n' and into pieces of at most 511 characters.
    void Print(zulColor colour, const char* text);
    // Any thread.
    void PrintLine(zulColor colour, const char* line);
    bool HandleEvent(const zulInputEvent& event);
    void Tick();
    void Draw();
    void AutoComplete();
    void ResetInputState() { m_historyCursor = 0; }
    void KeyChar(i32 key);
    void ExecuteInputLine();
    void PasteClipboard();
    void LoadConsoleHistoryFile();
    void SaveHistoryBufferToFile();

    // Read and written by the menus.
    i32 m_state = STATE_CLOSED;
    i32 m_textEntryLock = 0;

    // Inspection (tests, the overlay).
    u32 GetLineCount() const { return m_lineCount; }
    // The line n steps back from the newest (0 the newest), with its colour.
    zulStr GetLine(u32 back, zulColor* colour = nullptr) const;
    const zulStr& GetInput() const { return m_input; }
    u64 GetCursor() const { return m_cursor; }
    u32 GetScroll() const { return m_scroll; }
    i32 GetHistoryCount() const { return m_historyCount; }
    // Input lines run since start-up (the history keeps only the newest).
    u32 GetExecutedCount() const { return m_executedCount.load(); }
    const char* GetHistoryLine(i32 index) const { return m_history[index]; }
    bool IsOpen() const { return m_state == STATE_OPEN; }
    zulFont* GetFont() const { return m_font; }
    // Where the history lives: the user folder and "consoleHistory.txt".
    zulStr HistoryPath() const;

private:
    void AddHistory(const char* line);
    void WalkHistory(bool forward);
    void InsertText(const char* text, u64 length);
    void DrawLines(f32 panelHeight);

    mutable std::mutex m_linesMutex;
    std::atomic<u32> m_executedCount{0};
    char m_lines[kLines][kLineBytes];
    u32 m_scroll = 0;
    u32 m_lineCount = 0;
    u32 m_writeIndex = 0;
    zulColor m_colours[kLines];
    zulStr m_input;
    u64 m_cursor = 0;
    bool m_shift = false;
    // Ctrl as the key event being handled has it (KeyChar's paste).
    bool m_ctrl = false;
    bool m_capsLock = false;
    bool m_skipNextChar = true;
    i32 m_nextCaretToggle = 0;
    bool m_caretVisible = true;
    zulFont* m_font = nullptr;
    u8 m_shifted[256];
    i32 m_historyCount = 0;
    i32 m_historyCursor = -1;
    char m_history[kHistoryLines][kHistoryBytes];
    zulStrArray m_completions;
    i32 m_completionIndex = 0;
    zulStr m_lastCompletion;
};

namespace zul
{
extern zulConsole* cConsole;
}
