// A test that runs a library without the one above it puts doubles into the
// tables of functions that library would fill. A TableSaver copies the tables
// it is given when it is made and writes the copies back when it goes, so
// the test changes them freely and the next test finds them as they were.
//
// Usage:
//   TableSaver kept{player_interface_hooks};                   // in a test
//   TableSaver<TrapHooks> m_traps{trap_hooks};                 // a fixture's member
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
