// The console's text buffer, input handling, completion and history; drawing
// is in consoleDraw.cpp.
#include "zulEngine/source/framework/console.h"
#include "zulEngine/source/framework/bind.h"

#include <cstdio>
#include <cstring>

#include "zulEngine/source/common/filePath.h"
#include "zulEngine/source/core/cmdSystem.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/framework/engine.h"
#include "zulEngine/source/core/engineHooks.h"
#include "zulEngine/source/platform/input.h"
#include "zulEngine/source/common/platformConsole.h"
#include "zulEngine/source/common/platformFile.h"
#include "zulEngine/source/rendering/renderFont.h"

#include <SDL.h>

zulCvar con_alwaysShowConsole(zulCvar::kListed, "con_alwaysShowConsole", "0",
                              "Overlays the console output to screen", CVF_BOOL | CVF_ARCHIVE);
zulCvar con_showfps(zulCvar::kListed, "con_showfps", "0", "Displays current FPS", CVF_BOOL | CVF_ARCHIVE);
zulCvar con_lockout(zulCvar::kListed, "con_lockout", "0", "Locks user out of interacting with console",
                    CVF_BOOL | CVF_HIDDEN);

namespace
{
// One less than the 512 bytes of a scroll-back row and of a history row, which leaves room for the
// terminator. Raising it means raising LineBytes and HistoryBytes in the base template as well.
constexpr u32 kMaxLine = 511;
constexpr zulColor kWhite = {255, 255, 255, 255};
constexpr zulColor kEcho = {192, 192, 192, 255};

zulConsole s_console;

void Cmd_Clear()
{
    zul::cConsole->Clear();
}

void Cmd_Help()
{
    Cmd_ExecuteString("listcmds");
    zulPlatform::cApp->Printf("\n");
    Cmd_ExecuteString("listvars");
}

// May be null, so callers test the result before using it.
zulPlatformInput* Input()
{
    return zulPlatform::cInput;
}

bool CtrlDown(const zulInputEvent& event)
{
    return (zulPlatform::EventModifiers(event) & ZUL_MOD_CTRL) != 0;
}

} // namespace

zulConsole* zul::cConsole = &s_console;

// Fills the tables with usable defaults before Init runs. Zeroed rows read as empty strings, which
// WalkHistory relies on when no history exists, and the identity shift table returns a key
// unchanged until Init maps it.
zulConsole::zulConsole()
{
    std::memset(m_lines, 0, sizeof(m_lines));
    for (zulColor& c : m_colours)
        c = kWhite;
    std::memset(m_history, 0, sizeof(m_history));
    for (int i = 0; i < 256; ++i)
        m_shifted[i] = (u8)i;
}

void zulConsole::Init()
{
    m_font = zulFont::GetDefaultFont(16.0f);
    // The two strings are paired by position, so '1' maps to '!' and '/' to '?'. They must stay
    // the same length, because the loop stops at the end of the first one only.
    const char* plain = "1234567890-=[]\\;',./`";
    const char* shifted = "!@#$%^&*()_+{}|:\"<>?~";
    for (int i = 0; plain[i]; ++i)
        m_shifted[(u8)plain[i]] = (u8)shifted[i];
    for (int c = 'a'; c <= 'z'; ++c)
        m_shifted[c] = (u8)(c - 'a' + 'A');
    LoadConsoleHistoryFile();
}

// The mutex guards the ring, which other threads write through PrintLine. The input line is reset
// after the lock is released because only the main thread uses it. The history is left alone.
void zulConsole::Clear()
{
    {
        std::lock_guard<std::mutex> lock(m_linesMutex);
        for (u32 i = 0; i < kLines; ++i)
        {
            m_lines[i][0] = '\0';
            m_colours[i] = kWhite;
        }
        m_lineCount = 0;
        m_writeIndex = 0;
        m_scroll = 0;
    }
    m_input = "";
    m_cursor = 0;
}

void zulConsole::Print(zulColor colour, const char* text)
{
    if (!text)
        return;
    // One PrintLine call per line of text. A final newline adds no extra row: "a\nb\n" prints two
    // rows, while "a\n\n" prints "a" and an empty row.
    const char* p = text;
    do
    {
        const char* end = std::strchr(p, '\n');
        const u64 length = end ? (u64)(end - p) : std::strlen(p);
        u64 done = 0;
        // The body runs at least once, so an empty line still takes a row. A line of 1100
        // characters becomes pieces of 511, 511 and 78.
        do
        {
            const u64 piece = length - done > kMaxLine ? kMaxLine : length - done;
            char buffer[kMaxLine + 1];
            std::memcpy(buffer, p + done, (size_t)piece);
            buffer[piece] = '\0';
            PrintLine(colour, buffer);
            done += piece;
        } while (done < length);
        if (!end || end[1] == '\0')
            break;
        p = end + 1;
    } while (true);
}

// Stores the line in the ring under the lock, then, once the lock is released, copies it with a
// time stamp to the platform console if that is ready. A null line counts as empty, and text
// beyond 511 characters is cut in the ring but not in the platform copy.
void zulConsole::PrintLine(zulColor colour, const char* line)
{
    {
        // Lines arrive from every thread that prints.
        std::lock_guard<std::mutex> lock(m_linesMutex);
        // Clamping before the increment below lets the count settle at 1024: a full ring goes to
        // 1023 and back. The write index may likewise rest at 1024 until the next call wraps it to
        // 0 and overwrites the oldest row.
        if (m_lineCount > kLines - 1)
            m_lineCount = kLines - 1;
        if (m_writeIndex > kLines - 1)
            m_writeIndex = 0;
        std::strncpy(m_lines[m_writeIndex], line ? line : "", kMaxLine);
        m_lines[m_writeIndex][kMaxLine] = '\0';
        m_colours[m_writeIndex] = colour;
        ++m_lineCount;
        ++m_writeIndex;
    }
    if (zulPlatform::cConsole && zulPlatform::cConsole->IsReady())
    {
        zulDateTime local{};
        zulPlatform::cApp->GetLocalTime(local);
        char stamp[64];
        // The month is counted from 0 and the year from 1900, hence the two additions: year 124
        // prints as 2024.
        const int n = std::snprintf(stamp, sizeof(stamp), "[%02i/%02i/%i %02i:%02i:%02i] ", local.month + 1,
                                    local.day, local.year + 1900, local.hours, local.minutes, local.seconds);
        zulPlatform::cConsole->Write(stamp, (size_t)n);
        zulPlatform::cConsole->Write(line ? line : "", line ? std::strlen(line) : 0);
        zulPlatform::cConsole->Write("\n", 1);
    }
}

zulStr zulConsole::GetLine(u32 back, zulColor* colour) const
{
    std::lock_guard<std::mutex> lock(m_linesMutex);
    // Asking beyond the stored lines gives an empty string and leaves the caller's colour
    // untouched.
    if (back >= m_lineCount || back >= kLines)
        return zulStr();
    // The newest row lies just before the write index; adding 1024 first keeps the unsigned sum
    // from going below zero. With a write index of 3, back 0 gives 1026 % 1024 = 2; with the index
    // resting at 1024 it gives 1023.
    const u32 index = (m_writeIndex + kLines - 1 - back) % kLines;
    if (colour)
        *colour = m_colours[index];
    return zulStr(m_lines[index]);
}

// Returns true when the console has used the event. The order of the tests matters: lockout first,
// then the mouse wheel, then opening, and the editing keys and characters last, once the console
// is known to be open.
bool zulConsole::HandleEvent(const zulInputEvent& event)
{
    zulPlatformInput* input = Input();
    // Lockout also closes a console that is already open and drops the text entry lock, so neither
    // outlasts the setting being switched on.
    if (con_lockout.GetBool())
    {
        if (m_state == STATE_OPEN)
        {
            m_textEntryLock = 0;
            if (input)
                input->StopTextInput();
            m_state = STATE_CLOSED;
        }
        return false;
    }
    const i32 type = event.type;
    const bool key = type == ZUL_INPUT_KEY_DOWN || type == ZUL_INPUT_KEY_REPEAT || type == ZUL_INPUT_KEY_UP;
    if (!key && type != ZUL_INPUT_MOUSE_DOWN && type != ZUL_INPUT_CHARACTER)
        return false;
    if (type == ZUL_INPUT_MOUSE_DOWN)
    {
        if (m_state != STATE_OPEN)
            return false;
        // Held just for the wheel branch. The mutex is not recursive, and KeyChar and PrintLine,
        // both reached from the key handling below, lock it themselves.
        std::lock_guard<std::mutex> lock(m_linesMutex);
        if (event.data0 == ZUL_MOUSE_WHEEL_UP)
        {
            if (m_scroll < m_lineCount)
                ++m_scroll;
            return true;
        }
        if (event.data0 == ZUL_MOUSE_WHEEL_DOWN)
        {
            if (m_scroll > 0)
                --m_scroll;
            return true;
        }
        return false;
    }
    if (input)
        m_capsLock = input->IsCapsLockOn();
    if (key)
    {
        m_shift = (zulPlatform::EventModifiers(event) & ZUL_MOD_SHIFT) != 0;
        m_ctrl = CtrlDown(event);
    }
    if (m_state != STATE_OPEN)
    {
        // Key events seen while closed arm this flag, including the backquote that opens the
        // console. The character belonging to that key press is then dropped instead of landing in
        // the input line; the next key release clears the flag.
        m_skipNextChar = true;
        if (type == ZUL_INPUT_KEY_DOWN && event.data1 == ZUL_KEY_BACKQUOTE)
        {
            // While the text entry lock is set, the backquote is swallowed without opening the
            // console; the test below likewise keeps an open one from closing.
            if (m_textEntryLock != 0)
                return true;
            if (input)
                input->StartTextInput();
            m_state = STATE_OPEN;
            ResetInputState();
            return true;
        }
        return false;
    }
    if (type == ZUL_INPUT_KEY_DOWN || type == ZUL_INPUT_KEY_REPEAT)
    {
        if (event.data1 == ZUL_KEY_BACKQUOTE)
        {
            if (m_textEntryLock == 0)
            {
                if (input)
                    input->StopTextInput();
                m_state = STATE_CLOSED;
            }
            return true;
        }
        if (event.data0 == ZUL_KEY_TAB)
            AutoComplete();
        else if (event.data0 == ZUL_KEY_ENTER)
            ExecuteInputLine();
        else
            KeyChar(event.data0);
        return true;
    }
    // A release ends the character skipping and is reported as unused, unlike a press, which is
    // consumed while the console is open.
    if (type == ZUL_INPUT_KEY_UP)
    {
        m_skipNextChar = false;
        return false;
    }
    // A character.
    if (m_cursor >= kMaxLine || CtrlDown(event) || m_skipNextChar)
        return false;
    // Characters outside 0..126 are consumed but not inserted, which keeps the input line to
    // single-byte text.
    if (event.data0 >= 127 || event.data0 < 0)
        return true;
    const char c = (char)event.data0;
    InsertText(&c, 1);
    return true;
}

// Inserts at the caret and moves it past the new text. Whatever does not fit is cut, not refused:
// with 509 characters present, inserting 5 keeps the first 2.
void zulConsole::InsertText(const char* text, u64 length)
{
    if (m_cursor > m_input.Length())
        m_cursor = m_input.Length();
    if (m_input.Length() + length > kMaxLine)
        length = m_input.Length() < kMaxLine ? kMaxLine - m_input.Length() : 0;
    if (length == 0)
        return;
    zulStr piece;
    piece.Assign(text, length);
    m_input.Insert(piece.CStr(), m_cursor);
    m_cursor += length;
}

// Steps through the stored lines and wraps at both ends. With 5 lines and the cursor at 0, going
// back gives -1, which wraps to 4, the newest. With no history the cursor stays at 0 and the
// zeroed row there empties the input.
void zulConsole::WalkHistory(bool forward)
{
    if (forward)
    {
        ++m_historyCursor;
        if (m_historyCursor >= m_historyCount)
            m_historyCursor = 0;
    }
    else
    {
        --m_historyCursor;
        if (m_historyCursor < 0)
            m_historyCursor = m_historyCount > 0 ? m_historyCount - 1 : 0;
    }
    m_cursor = 0;
    m_scroll = 0;
    m_input = m_history[m_historyCursor];
    m_cursor = m_input.Length();
}

// Handles editing keys first, then paste, then plain typing. Tab, Enter and the backquote are
// dealt with in HandleEvent before it gets here.
void zulConsole::KeyChar(i32 key)
{
    zulPlatformInput* input = Input();
    switch (key)
    {
        case ZUL_KEY_DOWN:
            WalkHistory(true);
            return;
        case 281: // up
            WalkHistory(false);
            return;
        case ZUL_KEY_BACKSPACE:
            if (!m_input.IsEmpty() && m_cursor > 0)
            {
                m_input.Remove(m_cursor - 1, 1);
                --m_cursor;
            }
            return;
        case 273: // home
            m_cursor = 0;
            return;
        case 276: // end
            m_cursor = m_input.Length();
            return;
        case ZUL_KEY_RIGHT:
            if (m_cursor < m_input.Length())
                ++m_cursor;
            return;
        case ZUL_KEY_LEFT:
            if (m_cursor > 0)
                --m_cursor;
            return;
        case 274: // page up
        {
            std::lock_guard<std::mutex> lock(m_linesMutex);
            if (m_scroll < m_lineCount)
                ++m_scroll;
            return;
        }
        case 277: // page down
        {
            std::lock_guard<std::mutex> lock(m_linesMutex);
            if (m_scroll > 0)
                --m_scroll;
            return;
        }
        case ZUL_KEY_DELETE:
            if (m_cursor < m_input.Length())
                m_input.Remove(m_cursor, 1);
            return;
        default:
            break;
    }
    // Must come before the text event test below, or paste would stop working whenever the input
    // layer delivers characters itself.
    if (key == 'v' && m_ctrl)
    {
        PasteClipboard();
        return;
    }
    // With text events on, the same key press also arrives as a character event, and inserting
    // here too would double each letter.
    if (input && input->HasTextEvents())
        return;
    if (key >= 32 && key <= 122 && m_cursor < kMaxLine)
    {
        char c = (char)key;
        const bool letter = key >= 'a' && key <= 'z';
        // Shift and caps lock cancel out on letters, and caps lock has no effect on other keys:
        // 'a' with caps lock gives 'A', with both gives 'a', and '1' with caps lock stays '1'.
        if (m_shift != (m_capsLock && letter))
            c = (char)m_shifted[(u8)c];
        InsertText(&c, 1);
    }
}

void zulConsole::PasteClipboard()
{
    if (!SDL_HasClipboardText())
        return;
    char* text = SDL_GetClipboardText();
    if (!text)
        return;
    // The text is copied into the input line, so the buffer SDL allocated can be released right
    // after with SDL_free. The caret then goes to the end of the line, even after a paste in its
    // middle.
    InsertText(text, std::strlen(text));
    SDL_free(text);
    m_cursor = m_input.Length();
}

void zulConsole::AddHistory(const char* line)
{
    // When all 16 rows are taken, rows 1 to 15 move down to 0 to 14, the oldest line is lost and
    // the new one goes into row 15. Repeated lines are stored again.
    if (m_historyCount >= kHistoryLines)
    {
        for (i32 i = 1; i < kHistoryLines; ++i)
            std::memcpy(m_history[i - 1], m_history[i], kHistoryBytes);
        m_historyCount = kHistoryLines - 1;
    }
    std::strncpy(m_history[m_historyCount], line, kMaxLine);
    m_history[m_historyCount][kMaxLine] = '\0';
    ++m_historyCount;
}

void zulConsole::ExecuteInputLine()
{
    if (m_cursor == 0 || m_input.IsEmpty())
        return;
    // A copy, because the command may change m_input while it runs: "clear" empties it, and the
    // text is still needed for the history.
    const zulStr line = m_input;
    PrintLine(kEcho, line.CStr());
    Cmd_ClearArgs();
    Cmd_SetCurrentUser(0);
    Cmd_ExecuteBuffer(line.CStr(), (size_t)line.Length());
    AddHistory(line.CStr());
    m_executedCount.fetch_add(1);
    m_input = "";
    m_cursor = 0;
    m_scroll = 0;
    // Starting from 0, the next step back wraps to the newest line, the one just run.
    m_historyCursor = 0;
}

// The first Tab collects the matches and fills in the first; further Tabs cycle through them for
// as long as the input still equals the last completion. Editing the line starts a new search.
void zulConsole::AutoComplete()
{
    if (!m_lastCompletion.IsEmpty() && std::strcmp(m_input.CStr(), m_lastCompletion.CStr()) == 0)
    {
        if (m_completions.Length() == 0)
            return;
        // Wraps to the first match after the last: with 3 matches, index 2 goes to (2 + 1) % 3 =
        // 0.
        m_completionIndex = (m_completionIndex + 1) % (i32)m_completions.Length();
        m_input = m_completions[(u32)m_completionIndex];
        m_cursor = m_input.Length();
        m_lastCompletion = m_input;
        return;
    }
    m_completions = zulStrArray(64);
    m_completionIndex = 0;
    Cvar_ListMatches(m_input.CStr(), m_completions);
    if (!m_input.IsEmpty())
    {
        bool first = true;
        for (zulConsoleCommand* c = Cmd_First(); c; c = c->Next())
        {
            // Commands match by case-sensitive prefix and are added after the cvar matches, so a
            // matching cvar is offered first.
            if (std::strncmp(c->GetName(), m_input.CStr(), (size_t)m_input.Length()) != 0)
                continue;
            if (first)
            {
                zulPlatform::cApp->CPrintf(zulColors::Cyan, "\nCommands:\n");
                first = false;
            }
            zulPlatform::cApp->CPrintf(zulColors::Green, "%s\n", c->GetName());
            m_completions.Add(zulStr(c->GetName()));
        }
    }
    if (m_completions.Length() != 0)
    {
        m_input = m_completions[0];
        m_cursor = m_input.Length();
    }
    // Set even when nothing matched, so another Tab on the same text returns early instead of
    // searching again.
    m_lastCompletion = m_input;
}

void zulConsole::Tick()
{
    if (m_state != STATE_OPEN)
        return;
    // Scaled to the unit of kBlink. One tic adds 20, so a toggle at 20 sets the next mark to 370
    // and the caret flips again at 380, 18 tics later.
    const i32 t = (zul::cEngine ? zul::cEngine->GetGameTic() : 0) * 20;
    if (m_nextCaretToggle < t)
    {
        m_caretVisible = !m_caretVisible;
        m_nextCaretToggle = t + (i32)kBlink;
    }
}

zulStr zulConsole::HistoryPath() const
{
    const char* user = zulPlatform::cApp ? zulPlatform::cApp->GetUserPath() : "";
    zulFilePath path(zulStr(user ? user : ""), zulStr("consoleHistory.txt"));
    return path.GetPath(zulFilePath::PATH_VOLUME | zulFilePath::PATH_TRAILING | zulFilePath::PATH_SLASH) +
           path.GetFileName();
}

// Splits the file into lines and passes them to AddHistory, so a file with more than 16 lines
// leaves the last 16 in memory.
void zulConsole::LoadConsoleHistoryFile()
{
    const zulStr path = HistoryPath();
    zulPlatformFile* files = zulPlatform::cFile;
    // Before the first quit there is no history yet, and a console never
    // used leaves an empty one: neither is a fault.
    if (files && !files->Exists(path.CStr()) && !files->DirectoryExists(path.CStr()))
        return;
    u8* data = nullptr;
    const i64 size = files ? files->ReadFile(path.CStr(), &data) : -1;
    if (size == 0)
        return;
    if (size < 0 || !data)
    {
        zulPlatform::cApp->Warning("zulConsole::LoadConsoleHistoryFile: Unable to load %s\n", path.CStr());
        return;
    }
    m_input = "";
    m_cursor = 0;
    i64 start = 0;
    for (i64 i = 0; i <= size; ++i)
    {
        // Stepping one past the data ends a last line that has no line break; the size test comes
        // first, so data[size] is not read. In "\r\n" the second byte ends an empty piece, which
        // is skipped below.
        const bool end = i == size || data[i] == 13 || data[i] == 10 || data[i] == 127;
        if (!end)
            continue;
        if (i > start)
        {
            const i64 n = i - start > (i64)kMaxLine ? (i64)kMaxLine : i - start;
            char line[kMaxLine + 1];
            std::memcpy(line, data + start, (size_t)n);
            line[n] = '\0';
            AddHistory(line);
        }
        start = i + 1;
    }
    std::free(data);
}

// Writes the rows oldest first, as LoadConsoleHistoryFile expects them, and stops at the first
// failed write. Empty rows are skipped, so a partly filled history needs no count.
void zulConsole::SaveHistoryBufferToFile()
{
    const zulStr path = HistoryPath();
    // Written beside the file and put in its place whole, so a failed or cut
    // write keeps the old history.
    const zulStr temporary = path + ".tmp";
    zulPlatformFile* files = zulPlatform::cFile;
    zulFileHandle* file = files ? files->OpenWriteTemporary(temporary.CStr()) : nullptr;
    bool written = file && file->IsValid();
    for (i32 i = 0; written && i < kHistoryLines; ++i)
    {
        if (m_history[i][0])
            written = file->Printf("%s\r\n", m_history[i]);
    }
    delete file;
    // The test of written comes first and also covers a null file system, in which case Replace is
    // not reached.
    if (!written || !files->Replace(path.CStr(), temporary.CStr()))
    {
        if (files)
            files->Delete(temporary.CStr());
        zulPlatform::cApp->Warning("zulConsole::SaveHistoryBufferToFile: Unable to save %s\n", path.CStr());
    }
}

// The commands and the print hook go through zul::cConsole, which points at a static object, so
// lines can be stored before Init has loaded the font and history.
void zulBind::Console()
{
    Cvar_Register({&con_alwaysShowConsole, &con_showfps, &con_lockout});
    Cmd_Register({{"clear", Cmd_Clear}, {"help", Cmd_Help}});
    // The platform application's line printer.
    zulPlatform::SetConsolePrintLine([](zulColor c, const char* line) { zul::cConsole->PrintLine(c, line); });
}
