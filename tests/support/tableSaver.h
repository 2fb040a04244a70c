// A test that changes a library's global records (the player's record, a
// callback an upper library would set) puts them back when it ends. A
// TableSaver copies the records it is given when it is made and writes the
// copies back when it goes, so the test changes them freely and the next
// test finds them as they were.
//
// Usage:
//   TableSaver<PlayerRecord> kept{player_state};               // in a test
//   CallbackSaver m_loader{set_screen_effect_pictures_loader}; // a callback's setter
//   HostTablesSaver m_host;                                    // hostTables.h
#pragma once
#include <tuple>

template <class... Table> class TableSaver
{
public:
    explicit TableSaver(Table&... tables) : m_tables(tables...), m_copies(tables...) {}
    ~TableSaver() { m_tables = m_copies; }
    TableSaver(const TableSaver&) = delete;
    TableSaver& operator=(const TableSaver&) = delete;

private:
    std::tuple<Table&...> m_tables;
    std::tuple<Table...> m_copies;
};

// Keeps the callback a setter holds (one that gives back the callback it
// replaced) and sets it back when it goes.
template <class F> class CallbackSaver
{
public:
    explicit CallbackSaver(F (*set)(F)) : m_set(set), m_kept(set(nullptr)) { m_set(m_kept); }
    ~CallbackSaver() { m_set(m_kept); }
    CallbackSaver(const CallbackSaver&) = delete;
    CallbackSaver& operator=(const CallbackSaver&) = delete;

private:
    F (*m_set)(F);
    F m_kept;
};
