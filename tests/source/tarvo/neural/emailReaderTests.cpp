#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "source/libraries/ui/event.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "source/libraries/ui/region.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/gamesys/viewMouse.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/neural/email/emailReader.h"
#include "source/tarvo/neural/inventory/inventory.h"
#include "source/tarvo/neural/hud/messageLine.h"
#include "source/tarvo/neural/email/textVariables.h"
#include "source/tarvo/objects/player.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/sound/audiolog.h"
#include "source/tarvo/sound/sfx.h"
#include "source/host/vdGameHooks.h"
#include "source/present/vdUICoords.h"
#include "tools/movwriter/movWriter.h"
#include "source/tarvo/utils/hudState.h"
#include "tests/source/tarvo/utils/hudTestSupport.h"
#include "zulEngine/source/core/cvar.h"
#include "tests/support/hostTables.h"
#include "tests/support/tableSaver.h"
#include <optional>
#include "tests/support/tarvoTables.h"

namespace
{
std::vector<std::string> Strings(int n, std::initializer_list<std::pair<int, const char*>> set)
{
    std::vector<std::string> s((size_t)n, "x");
    for (auto& kv : set)
        s[(size_t)kv.first] = kv.second;
    for (std::string& t : s)
        t += '\0';
    return s;
}

// A message: header, title, second title, footer, then the body items.
std::vector<std::string> Message(const char* header, const char* title, std::vector<std::string> body)
{
    std::vector<std::string> m = {header, title, "Sub", "Foot"};
    m.insert(m.end(), body.begin(), body.end());
    // Text items end with their 0 byte, as the game's do.
    for (std::string& t : m)
        t += '\0';
    return m;
}

std::string Words(int n, int length)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += (i ? " " : "") + std::string((size_t)length, (char)('a' + i % 26));
    return s;
}

// Block font: 4 x 6 per character.
constexpr int CW = 4, LH = 6;

class Reader : public GameResFiles
{
protected:
    void SetUp() override
    {
        GameResFiles::SetUp();
        resw::Writer w;
        w.AddCompound(0x871, 1,
                      Strings(100, {{26, "New mail"},
                                    {27, "New log"},
                                    {28, "New data"},
                                    {30, "MORE"},
                                    {40, "No reader"},
                                    {82, "Page"}}));
        w.AddCompound(0x86C, 1, Strings(40, {{37, "F:"}}));
        w.Add(603, 3, hudtest::BlockFont(CW, LH));
        // E-mail 0: sender 3, chains to 2 on its first reading, short and long texts.
        w.AddCompound(EMAIL_RES_BASE + 0, 1,
                      Message("c5a S3 i02 12 13", "Mail %d", {"Hi $N.", "", "Long one"}));
        // E-mail 1: transient, no sender.
        w.AddCompound(EMAIL_RES_BASE + 1, 1, Message("t 5", "Note", {"aaaa", ""}));
        // E-mail 2: sender 3 again; a body of two pages.
        w.AddCompound(EMAIL_RES_BASE + 2, 1, Message("S3 7", "Mail %d", {Words(20, 16), ""}));
        // E-mail 3: a hyphenated word at a line's end.
        w.AddCompound(EMAIL_RES_BASE + 3, 1,
                      Message("9", "Hy", {std::string(30, 'a') + " bbbb-cccccccc", ""}));
        // E-mail 4: the same word without a hyphen.
        w.AddCompound(EMAIL_RES_BASE + 4, 1, Message("9", "Hy", {std::string(30, 'a') + " bbbbcccc", ""}));
        // E-mail 5: a video number past the six videos opens as text.
        w.AddCompound(EMAIL_RES_BASE + 5, 1, Message("263", "Vid", {"aaaa", ""}));
        // E-mail 6: a title wider than its column of the list.
        w.AddCompound(EMAIL_RES_BASE + 6, 1, Message("9", "Station office, first letter", {"aaaa", ""}));
        // Log 0 (message 47) and data 0 (message 271).
        w.AddCompound(EMAIL_RES_BASE + 47, 1, Message("1 2", "Log", {"aaaa", ""}));
        w.AddCompound(EMAIL_RES_BASE + 271, 1, Message("i05 1", "Data", {"aaaa", ""}));
        Write("mail.res", w);
        ASSERT_GE(ResOpenResFile("mail.res", RES_OPEN_READ, true, false), 0);

        std::memset(&player_state, 0, sizeof player_state);
        std::strcpy(player_state.name, "alice");
        player_state.message_field = EMAIL_NO_MESSAGE;
        player_state.current_weapon = INV_NO_SELECTION;
        inventory_reset();
        mfd_reset_function_table();
        mfd_init_state();
        message_line_reset();
        email_reader_reset();
        email_reader_install();
        email_mfd_reader_install();
        loop_current = LOOP_NORMAL;
        game_request_flags = 0;
        fullscreen_view = 0;
        object_on_cursor = 0;
        inventory_canvas = list.c;
        Cvar_Find("terseness")->Set("0", 0);
        Cvar_Find("audiolog_setting")->Set("2", 0);
    }
    void TearDown() override
    {
        inventory_canvas = GfxCanvas{};
        Cvar_Find("terseness")->Set("0", 0);
        UninstallInterfaceSeams();
        mfd_reset_function_table();
        email_reader_reset();
        GameResFiles::TearDown();
    }
    // The picture the rules give: words as blocks of colour at (x, y) on
    // the panel's black (colour 1 in the normal view).
    struct Block
    {
        int x, y, chars, colour;
    };
    void ExpectPicture(std::initializer_list<Block> blocks)
    {
        std::vector<u8> want(list.pixels.size(), 1);
        for (const Block& b : blocks)
            for (int y = b.y; y < b.y + LH; ++y)
                for (int x = b.x; x < b.x + b.chars * CW; ++x)
                    want[(size_t)(y * 292 + x)] = (u8)b.colour;
        int wrong = 0, first = -1;
        for (size_t i = 0; i < want.size(); ++i)
            if (want[i] != list.pixels[i] && wrong++ == 0)
                first = (int)i;
        EXPECT_EQ(wrong, 0) << "first differing pixel at (" << first % 292 << ", " << first / 292 << ")";
        if (wrong)
            for (int y = 0; y < 20; y += 2)
            {
                std::string row;
                for (int x = 0; x < 150; x += 2)
                    row += list.pixels[(size_t)(y * 292 + x)] ? '#' : '.';
                std::printf("%s\n", row.c_str());
            }
    }
    static UiEvent Click()
    {
        UiEvent e;
        std::memset(&e, 0, sizeof e);
        e.type = UI_EVENT_MOUSE_BUTTON;
        e.mouse.action = UI_MOUSE_PRESS(0);
        e.mouse.buttons = 1;
        return e;
    }
    static UiEvent Key(u16 code)
    {
        UiEvent e;
        std::memset(&e, 0, sizeof e);
        e.type = UI_EVENT_KEY;
        e.key.code = code;
        e.key.down = 1;
        return e;
    }
    static bool Send(UiEvent e) { return reader_input_handler(&e, nullptr, nullptr); }
    PlayerRecord& p = player_state;
    hudtest::Canvas list{292, 120};
};

TEST_F(Reader, DeliveryCountsEachMessageOnce)
{
    email_deliver(0x0000, false);
    EXPECT_EQ(p.message_state[0], 0x81) << "first e-mail of sender 3";
    EXPECT_EQ(p.sender_count[3], 1);
    EXPECT_TRUE(p.hardware_status[8] & 0x04);
    EXPECT_TRUE(p.quest_bits[37] & 0x10);
    EXPECT_STREQ(last_message, "New mail");
    EXPECT_TRUE(game_request_flags & INV_REDRAW_REQUEST);
    email_deliver(0x0000, false);
    EXPECT_EQ(p.message_state[0], 0x81);
    EXPECT_EQ(p.sender_count[3], 1);
    email_deliver(0x0002, false);
    EXPECT_EQ(p.message_state[2], 0x82);

    char name[64];
    email_list_name(0, name, sizeof name);
    EXPECT_STREQ(name, "Mail 1");
    email_list_name(2, name, sizeof name);
    EXPECT_STREQ(name, "Mail 2");
    email_list_name(1, name, sizeof name);
    EXPECT_STREQ(name, "Note");
    EXPECT_EQ(email_list_colour(0), 89);

    email_deliver(0x0100, false);
    email_deliver(0x0100, false);
    EXPECT_EQ(p.message_group_count[0], 1) << "a log delivered twice counts once";
    EXPECT_EQ(p.message_state[47], 0x80);
    EXPECT_EQ(email_last_kind, 1);
    email_deliver(0x0200, false);
    EXPECT_EQ(p.message_state[271], 0x80);
    EXPECT_STREQ(last_message, "New data");
}

TEST_F(Reader, DeliveryIdsOutsideTheListsChangeNothing)
{
    const PlayerRecord before = p;
    for (u16 id : {0x002F, 0x00FF, 0x01E0, 0x01FF, 0x0217, 0x0300, 0x0F00})
        email_deliver(id, true);
    EXPECT_EQ(std::memcmp(&before, &p, sizeof p), 0);
}

TEST_F(Reader, AnnouncedMailWaitsInSlotFour)
{
    email_deliver(0x0001, true);
    EXPECT_EQ(p.message_field, 1);
    EXPECT_EQ(p.mfd_slot_func[4], MFD_FUNC_EMAIL_READ);
    EXPECT_NE(inventory_page, -10) << "the reader is not on screen: the text waits";
}

TEST_F(Reader, PagesTurnOnClicksAndSpaceAndTheReaderCloses)
{
    inventory_page = 1;
    email_deliver(0x0002, false);
    read_email_message(EMAIL_RES_BASE, 2);
    EXPECT_EQ(inventory_page, -10);
    EXPECT_EQ(inventory_return_page, 1);
    EXPECT_EQ(p.message_state[2], 0xC1) << "read";
    EXPECT_EQ(p.mfd_slot_func[4], MFD_FUNC_EMAIL_READ);
    // Two 16-letter words a line, seven lines, then the "more" mark below.
    std::initializer_list<Block> page1 = {
        {1, 2, 16, 90},   {69, 2, 16, 90},  {1, 8, 16, 90},   {69, 8, 16, 90},  {1, 14, 16, 90},
        {69, 14, 16, 90}, {1, 20, 16, 90},  {69, 20, 16, 90}, {1, 26, 16, 90},  {69, 26, 16, 90},
        {1, 32, 16, 90},  {69, 32, 16, 90}, {1, 38, 16, 90},  {69, 38, 16, 90}, {1, 44, 4, 76}};
    ExpectPicture(page1);
    EXPECT_EQ(reader_page, 1);

    EXPECT_FALSE(Send(Key('x'))) << "only the space bar turns a page";
    UiEvent release = Click();
    release.mouse.action = UI_MOUSE_RELEASE(0);
    EXPECT_TRUE(Send(release));
    EXPECT_EQ(reader_page, 1);
    EXPECT_TRUE(Send(Key(' ')));
    EXPECT_EQ(reader_page, 2);
    ExpectPicture({{1, 2, 16, 90},
                   {69, 2, 16, 90},
                   {1, 8, 16, 90},
                   {69, 8, 16, 90},
                   {1, 14, 16, 90},
                   {69, 14, 16, 90}});
    EXPECT_EQ(reader_state, READER_NOTHING);

    EXPECT_TRUE(Send(Click()));
    EXPECT_EQ(inventory_page, 1);
    EXPECT_EQ(p.message_field, EMAIL_NO_MESSAGE);
    EXPECT_FALSE(Send(Click())) << "no message: not used";
}

TEST_F(Reader, HyphenatedWordSplitsAtItsLastFittingHyphen)
{
    read_email_message(EMAIL_RES_BASE, 3);
    ExpectPicture({{1, 2, 30, 90}, {125, 2, 5, 90}, {1, 8, 8, 90}});
    list.pixels.assign(list.pixels.size(), 0);
    read_email_message(EMAIL_RES_BASE, 4);
    ExpectPicture({{1, 2, 30, 90}, {1, 8, 8, 90}});
}

TEST_F(Reader, ChainOpensOnFirstReadingOnlyAndTransientLeavesTheList)
{
    email_deliver(0x0000, false);
    email_deliver(0x0001, false);
    read_email_message(EMAIL_RES_BASE, 0);
    EXPECT_EQ(reader_chain, 2);
    // "Hi Alice." and the mark under it.
    ExpectPicture({{1, 2, 2, 90}, {13, 2, 6, 90}, {0, LH, 4, 76}});
    EXPECT_EQ(reader_state, READER_CHAIN);
    EXPECT_TRUE(Send(Click()));
    EXPECT_EQ(p.message_field, 2) << "the chained message opens";
    EXPECT_EQ(inventory_page, -10);

    reader_close();
    read_email_message(EMAIL_RES_BASE, 0);
    EXPECT_EQ(reader_state, READER_NOTHING) << "read before: no chain";

    read_email_message(EMAIL_RES_BASE, 1);
    EXPECT_EQ(p.message_state[1] & 0xC0, 0) << "a transient message leaves the lists when read";
}

TEST_F(Reader, TersenessPicksTheLongTextWhenThereIsOne)
{
    Cvar_Find("terseness")->Set("1", 0);
    read_email_message(EMAIL_RES_BASE, 0);
    ExpectPicture({{1, 2, 4, 90}, {21, 2, 3, 90}, {0, LH, 4, 76}});
    list.pixels.assign(list.pixels.size(), 0);
    read_email_message(EMAIL_RES_BASE, 1);
    // No long text: the short one.
    ExpectPicture({{1, 2, 4, 90}});
}

TEST_F(Reader, MissingMessagesAndSavedFieldsReadAsNone)
{
    read_email_message(EMAIL_RES_BASE, 48);
    EXPECT_EQ(p.message_field, EMAIL_NO_MESSAGE);
    EXPECT_NE(inventory_page, -10);
    read_email_message(EMAIL_RES_BASE, 400);
    EXPECT_EQ(p.message_field, EMAIL_NO_MESSAGE);
    p.message_field = 300;
    EXPECT_EQ(email_current_message(), -1);
    inventory_page = -10;
    EXPECT_FALSE(Send(Click()));
    // A video number past the six videos: the message opens as text.
    read_email_message(EMAIL_RES_BASE, 5);
    EXPECT_EQ(p.message_field, 5);
    ExpectPicture({{1, 2, 4, 90}});
    EXPECT_EQ(email_video_of(256 + 5), 5);
    EXPECT_EQ(email_video_of(256 + 6), -1);
}

TEST_F(Reader, HeaderCodes)
{
    struct Case
    {
        const char* header;
        u8 colour, chain;
        bool transient;
        u16 a, b;
    };
    const Case cases[] = {
        {"", 90, 0, false, 0xFFFF, 0xFFFF},     {"c5a 12 13", 0x5A, 0, false, 12, 13},
        {"i02 t 7", 90, 2, true, 7, 7},         {"s1f c4 300", 4, 0, false, 300, 300},
        {"T i1a  3   4", 90, 0x1A, true, 3, 4},
    };
    for (const Case& c : cases)
    {
        EmailHeader h;
        email_parse_header(c.header, &h, false);
        EXPECT_EQ(h.colour, c.colour) << c.header;
        EXPECT_EQ(h.chain, c.chain) << c.header;
        EXPECT_EQ(h.transient, c.transient) << c.header;
        EXPECT_EQ(h.picture[0], c.a) << c.header;
        EXPECT_EQ(h.picture[1], c.b) << c.header;
    }
}

TEST_F(Reader, TextVariables)
{
    p.stat_counters[0] = 30;
    p.stat_counters[4] = 2;
    p.game_time = 280 * 75;
    for (u8& d : p.difficulty)
        d = 2;
    // "\xEF\xBD\x81" is the fullwidth small a.
    std::strcpy(p.name, "\xEF\xBD\x81lice");
    struct Case
    {
        const char* in;
        const char* out;
    };
    // S: K 30, D 2: a = min(20, 20) = 20; t = 200; b = min(200, ...) = 200;
    // (10 * 10000 - 200) * 17 / 37 = 45854.
    const Case cases[] = {
        {"$C $D $K", "16 2 30"}, {"$n!", "\xEF\xBC\xA1lice!"}, {"$S", "45854"},
        {"$T", " 1:15"},         {"$Q $$K 5$", "$Q $$K 5$"},   {"", ""},
    };
    for (const Case& c : cases)
    {
        char out[64];
        expand_text_variables(c.in, out, sizeof out);
        EXPECT_STREQ(out, c.out) << c.in;
    }
    for (u8& d : p.difficulty)
        d = 3;
    char out[16];
    expand_text_variables("$S", out, sizeof out);
    EXPECT_EQ(std::atoi(out), (10 * 10000 - 200) + 2222222);
    expand_text_variables("$K$K$K", out, 5);
    EXPECT_STREQ(out, "3030") << "cut to the buffer";
    // A name that fills its field without a terminator stays within it.
    std::memset(p.name, 'z', sizeof p.name);
    char name[64];
    expand_text_variables("$N", name, sizeof name);
    EXPECT_EQ(std::string(name), "Z" + std::string(PLAYER_NAME_SIZE - 1, 'z'));
}

TEST_F(Reader, MfdReadingNeedsTheReaderWare)
{
    email_deliver(0x0001, true);
    UiEvent e = Click();
    EXPECT_TRUE(mfd_email_handler(&mfd_records[0], &e));
    EXPECT_STREQ(last_message, "No reader");
    p.hardware_version[8] = 1;
    EXPECT_TRUE(mfd_email_handler(&mfd_records[0], &e));
    EXPECT_EQ(inventory_page, -10);
}

// The audio-log setting decides between the text and the spoken log: 1
// leaves the panel to the log while it plays (the text shows when no log can
// start), 2 shows both, 0 plays no log and gives the message read through
// the looping picture sound, in the reader and on the MFD.
class ReaderWithLogs : public Reader
{
protected:
    void SetUp() override
    {
        Reader::SetUp();
        // E-mail 0's spoken log: two seconds of silence at 11025 Hz, in
        // pieces that fit the stream's ring.
        movw::Movie log(0, 0, 1, true);
        for (u32 k = 0; k < 5; ++k)
            log.Sound(k * 26214, std::vector<u8>(4410, 0x80));
        log.End(65536 * 2);
        resw::Writer w;
        w.Add(AUDIOLOG_FIRST_RESOURCE + 0, 0, log.Bytes());
        Write("logs.res", w);
        ASSERT_GE(ResOpenResFile("logs.res", RES_OPEN_READ, true, false), 0);
        keptDigital = sound_digital_available;
        keptEffects = sound_effects_on;
        sound_digital_available = sound_effects_on = true;
        quiet.emplace();
    }
    void TearDown() override
    {
        audiolog_stop();
        Cvar_Find("audiolog_setting")->Set("2", 0);
        sound_digital_available = keptDigital;
        sound_effects_on = keptEffects;
        quiet.reset();
        mfd_current_canvas = nullptr;
        Reader::TearDown();
    }
    void Open(const char* setting, i32 m)
    {
        audiolog_stop();
        reader_close();
        inventory_page = 1;
        game_request_flags = 0;
        sfx_params = snd_voice_params{};
        Cvar_Find("audiolog_setting")->Set(setting, 0);
        read_email_message(EMAIL_RES_BASE, m);
    }
    bool keptDigital = false, keptEffects = false;
    std::optional<QuietClassicGame> quiet;
};

TEST_F(ReaderWithLogs, SettingChoosesTextSpeechOrBoth)
{
    struct Case
    {
        const char* setting;
        i32 message;
        bool spoken, shown;
    };
    const Case cases[] = {
        {"1", 0, true, false}, // speech only
        {"1", 2, false, true}, // no log to speak: the text after all
        {"2", 0, true, true},
        {"0", 0, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "setting " << c.setting << ", message " << c.message);
        Open(c.setting, c.message);
        EXPECT_EQ(audiolog_running(), c.spoken);
        EXPECT_EQ(inventory_page == -10, c.shown);
        EXPECT_EQ(p.message_field, c.message);
        EXPECT_EQ(p.message_state[c.message] & 0x40, 0x40) << "read either way";
        if (!c.shown)
            EXPECT_TRUE(game_request_flags & INV_REDRAW_REQUEST);
    }
}

TEST_F(ReaderWithLogs, TextOnlyLoopsThePictureSoundOnceReadThrough)
{
    for (const char* setting : {"2", "0"})
    {
        SCOPED_TRACE(setting);
        const bool text_only = setting[0] == '0';
        p.message_state[0] = 0x80; // e-mail 0, delivered and unread: it chains
        Open(setting, 0);
        ASSERT_EQ(reader_state, READER_CHAIN);
        EXPECT_EQ(sfx_params.sound_number, 0) << "nothing while the text is read";
        EXPECT_TRUE(Send(Click()));
        ASSERT_EQ(p.message_field, 2) << "the chained message opens";
        EXPECT_EQ(reader_static_sound, 1);
        EXPECT_EQ(sfx_params.sound_number, text_only ? SFX_FIRST_SAMPLE + 30 : 0);
        if (text_only)
            EXPECT_EQ(sfx_params.loops, -1);

        // The MFD showing the message starts it too while it may play.
        hudtest::Canvas panel{320, 240};
        mfd_current_canvas = &panel.c;
        sfx_params = snd_voice_params{};
        mfd_email_expose(&mfd_records[0], MFD_EXPOSE_DRAW | MFD_EXPOSE_FULL);
        EXPECT_EQ(sfx_params.sound_number, text_only ? SFX_FIRST_SAMPLE + 30 : 0);
        mfd_email_expose(&mfd_records[0], MFD_EXPOSE_CLOSE);
        EXPECT_EQ(reader_static_sound, 0) << "closing the display ends it";
        mfd_current_canvas = nullptr;
    }
}
} // namespace

namespace
{
i64 s_reader_now;
i64 ReaderNow()
{
    return s_reader_now;
}

// The e-mail list clicked through the panel's real regions, as the game
// does: the mouse buttons go through the UI's double-click rule at their
// times, then down the focus chain to the list region, whose chain holds
// the reader's handler before the list's.
class ReaderList : public Reader
{
protected:
    void SetUp() override
    {
        Reader::SetUp();
        // The page-button strip's art and canvas, which a page drawn in
        // full draws too.
        resw::Writer w;
        std::vector<std::string> art(28, hudtest::AnchoredBitmap(1, 1, std::string(1, '\x05'), 0, 0, false));
        art[27] = hudtest::AnchoredBitmap(292, 10, std::string(2920, '\x05'), 0, 0, false);
        w.AddCompound(0x259, 2, art);
        Write("strip.res", w);
        ASSERT_GE(ResOpenResFile("strip.res", RES_OPEN_READ, true, false), 0);
        page_button_canvas = buttons.c;
        vdUICoords::SetWindowSize(640, 480);
        vdUICoords::Refresh();
        UiRect r = {0, 0, 320, 200};
        ASSERT_EQ(create_region(nullptr, &root, &r, 0, 0, nullptr), 0);
        root.element = 20;
        inventory_create_regions(&root, false);
        // The regions' first making may give the panel the slice set's
        // canvases: the test's own are drawn into.
        inventory_canvas = list.c;
        page_button_canvas = buttons.c;
        ASSERT_EQ(init_focus_context(&focus, &root, nullptr), UI_OK);
        keep_focus = ui_current_focus;
        ui_current_focus = &focus;
        push_focus(&root, -1);
        keep_clock = ui_clock_ms;
        ui_clock_ms = &ReaderNow;
        keep_dclick = ui_dclick_enabled[0];
        ui_dclick_enabled[0] = true;
        const vdUIAnchor& a = vdUICoords::Anchor(1);
        scale = a.scaleX;
        left = a.x + 6 * scale;
        top = 480 - 13 * scale - 120 * scale;
        email_deliver(0x0006, false);
        inventory_set_page(50);
    }
    void TearDown() override
    {
        ui_dclick_enabled[0] = keep_dclick;
        ui_clock_ms = keep_clock;
        ui_current_focus = keep_focus;
        free_focus_context(&focus);
        destroy_region(&root);
        inventory_list_region[0] = UiRegion{};
        inventory_button_region[0] = UiRegion{};
        vdUICoords::ResetTables();
        page_button_canvas = GfxCanvas{};
        Reader::TearDown();
    }
    // A left button press or release at classic (x, y) of the panel (the
    // canvas holds classic units at 2 x 2.4) at time t.
    void Button(float x, float y, bool down, i64 t)
    {
        s_reader_now = t;
        UiEvent e;
        std::memset(&e, 0, sizeof e);
        e.x = (i16)(left + 2 * x * scale);
        e.y = (i16)(top + 2.4f * y * scale);
        e.type = UI_EVENT_MOUSE_BUTTON;
        e.mouse.action = down ? UI_MOUSE_PRESS(0) : UI_MOUSE_RELEASE(0);
        e.mouse.buttons = down ? 1 : 0;
        dispatch_mouse_button_event(&e, t);
    }
    void ClickAt(float x, float y, i64 t)
    {
        Button(x, y, true, t);
        Button(x, y, false, t + 50);
    }
    bool Reading() const { return inventory_page == -10 && p.message_field == 6; }
    hudtest::Canvas buttons{292, 10};
    UiRegion root;
    UiFocusContext focus;
    UiFocusContext* keep_focus = nullptr;
    i64 (*keep_clock)() = nullptr;
    bool keep_dclick = false;
    float scale = 1, left = 0, top = 0;
};

// The title runs on past its column's right edge into the gap between the
// columns: a click anywhere on what is drawn of the line opens the text, and
// the next click closes it.
TEST_F(ReaderList, AClickAnywhereOnADrawnLineOpensItsText)
{
    ASSERT_EQ(inventory_page, 50);
    int last = 0;
    for (int x = 0; x < 292; ++x)
        for (int y = 8; y < 8 + LH; ++y)
            if (list.pixels[(size_t)(y * 292 + x)] > 1)
                last = x;
    ASSERT_GT(last, 69) << "the title runs on past its column's right edge";
    i64 t = 0;
    for (int x = 4; x <= last; ++x)
    {
        ClickAt(x + 0.5f, 10.5f, t += 1000);
        EXPECT_TRUE(Reading()) << "a click at " << x;
        ClickAt(x + 0.5f, 10.5f, t += 1000);
        EXPECT_EQ(inventory_page, 50) << "read through: the next click closes it";
    }
}

// The second click of a double click on the line never closes the text its
// first click opened, whether the UI saw the two as a double click or
// paired the first with an earlier click beside the line (which did
// nothing) and passed the second on as a plain press.
TEST_F(ReaderList, TheSecondClickOfADoubleClickKeepsTheTextOpen)
{
    struct Case
    {
        const char* what;
        bool earlier_click;
    };
    const Case cases[] = {{"a double click", false}, {"a double click after a click beside the line", true}};
    i64 t = 0;
    for (const Case& c : cases)
    {
        t += 5000;
        if (c.earlier_click)
        {
            ClickAt(10, 7, t);
            EXPECT_EQ(inventory_page, 50) << "above the line: nothing";
        }
        ClickAt(10, 8.5f, t + 300);
        ClickAt(10, 8.5f, t + 450);
        EXPECT_TRUE(Reading()) << c.what;
        EXPECT_EQ(reader_page, 1) << c.what;
        ClickAt(10, 8.5f, t + 2000);
        EXPECT_EQ(inventory_page, 50) << c.what << ": a later click closes the read-through text";
    }
}
} // namespace
