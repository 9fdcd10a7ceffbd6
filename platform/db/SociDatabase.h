#pragma once
// The catering database over SOCI: SQLite files, PostgreSQL servers and
// Firebird 3 databases.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "host/Ports.h"

namespace soci {
class session;
}

namespace pla013::db {

enum class DbEngine { SQLite, PostgreSQL, Firebird };

// Named parameters of a statement: name without the ':' and value.
using SqlParams = std::vector<std::pair<std::string, host::Variant>>;

// One connection to the catering database, and the host's database port.
//
// Where: a URL starting with "postgresql://" or "postgres://" is a PostgreSQL
// server (libpq URL syntax; a connect timeout of 10 s is added unless the URL
// sets one); a URL starting with "firebird://" is a Firebird 3 database, on a
// server (firebird://USER:PASSWORD@HOST:PORT/PATH) or opened by the embedded
// engine (firebird:///PATH), always in UTF8; anything else is the path of an
// SQLite file, which must exist (DatabaseInitializer creates new ones).
//
// Statements: every parameter is bound by name, never pasted into the SQL.
// Only the parameters that occur in the text are bound (matched without
// regard to case); one that occurs several times is bound once and serves
// every occurrence; one the text needs but the list lacks is an error. Null
// and unassigned values bind as SQL NULL, and so does an empty text while
// emptyTextIsNull() holds (the default): the lookups run texts written for
// Oracle, where the empty string is null, e.g. NVL(:P_CDTIPOCARD, CDTIPOCARD).
// Dates bind as ISO text ("YYYY-MM-DD", with " HH:MM:SS" when there is a
// time), which every engine compares and converts correctly. Firebird's
// client binds by position and must know each parameter's type: every
// occurrence of a name becomes a typed placeholder (text as VARCHAR of a
// width that fits the value, at most 8191 characters; integers as BIGINT;
// reals as DOUBLE PRECISION), so "(:P IS NULL OR ...)" and a name used twice
// work there as on the other engines.
//
// Results: one data packet; field names in upper case; String (with the
// column's declared width when the engine tells it, else 0; fixed-width CHAR
// values of Firebird, e.g. literals joined by UNION, without the blanks that
// pad them), Integer, Float
// or Date (automation date) from the column's type; SQL NULL as
// Variant::null(). SQLite columns computed by an expression have no declared
// type: their type is taken from the first row's values.
//
// Errors: every failure is a host::EHostError whose text starts with the
// statement's name (the query component's name for Open) followed by the
// engine's message.
//
// The engine functions NVL, NVLSTR and INSTR that the lookup texts use are
// available on SQLite and PostgreSQL (registered on each SQLite connection;
// created by the PostgreSQL schema); the Firebird schema creates what the
// InterBase texts use (the selectable procedure PARAM, NVLSTR, INSTR) and
// SUBSTR for the report definitions.
//
// Transactions on Firebird: a statement outside transaction() and
// RunReadOnly() is committed when it has run, as on the other engines.
//
// Threads: an object holds one connection and must be used by one thread at a
// time; a server with several workers opens one per worker or serialises the
// calls.
class SociDatabase final : public host::IDatabase {
public:
    explicit SociDatabase(const std::string& pathOrUrl);
    ~SociDatabase() override;
    SociDatabase(const SociDatabase&) = delete;
    SociDatabase& operator=(const SociDatabase&) = delete;

    // True for "postgresql://..." and "postgres://...".
    static bool isPostgresUrl(const std::string& pathOrUrl);
    // True for "firebird://...".
    static bool isFirebirdUrl(const std::string& pathOrUrl);

    // The text a query component runs on engine: on SQLite and PostgreSQL the
    // Oracle text when there is one, on Firebird the InterBase text when
    // there is one, else the generic text. A query with neither is refused
    // (EHostError naming the query and the engine); it is never sent in
    // another dialect.
    static const std::string& selectText(const host::SqlTexts& texts, DbEngine engine, const std::string& queryName);

    // host::IDatabase: runs the selected text of the request with its parameters.
    host::DataPacket Open(const host::QueryRequest& request) override;
    // host::IDatabase: the rows of the selected text as the engine reads them.
    // SQLite steps the statement; PostgreSQL declares a cursor in the running
    // transaction (a read-only scope) and fetches it in batches of 2 000
    // rows, and outside a transaction reads the whole result as Open does.
    // A column whose type SQLite infers from its first row keeps, in a later
    // row whose value does not fit that type, the value's text.
    std::unique_ptr<host::IRowCursor> Read(const host::QueryRequest& request) override;

    // Runs a statement that returns rows; name labels errors.
    host::DataPacket query(const std::string& sql, const SqlParams& params, const std::string& name);

    // Runs one statement that returns no rows; the number of rows it changed.
    long long execute(const std::string& sql, const SqlParams& params = {}, const std::string& name = "SQL");

    // Runs a script of several statements separated by ';' (no parameters),
    // with the engine's own script runner; stops at the first failing
    // statement. name labels errors (e.g. the file name). Firebird: "SET
    // TERM X ;" changes the separator (for PSQL bodies) as its own tools
    // read it; outside transaction() each statement is committed as it runs.
    void executeScript(const std::string& script, const std::string& name);

    // Runs work inside a transaction: commits when it returns, rolls back and
    // rethrows when it throws. A call inside work joins the running transaction.
    void transaction(const std::function<void()>& work);

    // host::IDatabase: runs work with the connection refusing every change,
    // whatever the statements are. SQLite: PRAGMA query_only and an
    // authorizer that lets statements prepared meanwhile only select, read
    // and call functions (so ATTACH, VACUUM INTO and PRAGMA are refused too);
    // both are lifted afterwards and query_only gets its previous value.
    // Firebird: a read-only snapshot transaction, rolled back afterwards.
    // PostgreSQL: a READ ONLY transaction, rolled back afterwards; a
    // statement run here after that transaction has ended (a COMMIT that got
    // through) is refused. A call inside work joins the running scope; on
    // PostgreSQL a scope cannot start inside transaction() (EHostError).
    // With a read-only statement timeout set, each statement of the scope
    // runs under it (SET LOCAL statement_timeout).
    void RunReadOnly(const std::function<void()>& work) override;

    // PostgreSQL: the longest one statement of a read-only scope may run;
    // the server stops it then, and it fails with host::EStatementTimeout
    // (the engine's text, named like every error). Zero (the default): no
    // limit beyond the server's own. SQLite has no such limit; its reading
    // is stopped through RunStoppable.
    void setReadOnlyStatementTimeout(std::chrono::milliseconds limit);
    std::chrono::milliseconds readOnlyStatementTimeout() const;

    // Runs work so that a stop asked meanwhile interrupts the statement that
    // is running (SQLite stops it within a few thousand steps; PostgreSQL and
    // Firebird are asked to cancel it): work then fails with the statement's error, and
    // the caller, who asked for the stop, knows why.
    void RunStoppable(const std::function<void()>& work, std::stop_token stop);

    // Whether the connection still stands, asked without a round trip: a
    // PostgreSQL server that restarted or ended the session has sent its
    // notice and closed the socket, which is read here. An SQLite file is
    // always there. Firebird is asked (one small round trip). For a pool,
    // before it lends an idle session.
    bool connectionAlive();

    DbEngine engine() const;
    // The path, or the URL with any password masked, for messages.
    const std::string& location() const;
    // The path or URL exactly as given (password included), to open the same
    // database again, e.g. one connection per server worker.
    const std::string& target() const;

    bool emptyTextIsNull() const;
    void setEmptyTextIsNull(bool on);

    // Statements run by every connection of this process so far (Open,
    // query, execute and each script): a cheap counter for measuring how
    // many statements a piece of work costs.
    static std::uint64_t statementsRun();

    // The SOCI session, for this library's own bulk work (the batched
    // inserts of the data generator); everything else uses the methods above.
    soci::session& sociSession();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace pla013::db
