// The database adapter's own contract: which text runs, how parameters bind,
// what the result packet holds and how failures are reported. Run on SQLite
// and (when their servers are configured) on PostgreSQL and Firebird.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "DbTestSupport.h"
#include "host/Errors.h"
#include "platform/db/SociDatabase.h"
#include "platform/db/internal/SqlText.h"

using pla013::db::DbEngine;
using pla013::db::SociDatabase;
using pla013::db::SqlParams;
using pla013::host::DataPacket;
using pla013::host::EHostError;
using pla013::host::FieldType;
using pla013::host::Variant;

namespace {

// The message of the EHostError that work throws; fails the test when it
// throws nothing or something else.
template <class Work>
std::string hostError(Work work) {
    try {
        work();
    } catch (const EHostError& e) {
        return e.what();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not an EHostError: " << e.what();
        return {};
    }
    ADD_FAILURE() << "no error";
    return {};
}

std::string lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

class Adapter : public ::testing::TestWithParam<DbEngine> {
protected:
    void SetUp() override {
        if (const auto why = dbtest::unavailable(GetParam())) GTEST_SKIP() << *why;
        m_scratch = std::make_unique<dbtest::ScratchDatabase>(GetParam(), false);
        db().execute(
            "CREATE TABLE AMOSTRA (S VARCHAR(20), I INTEGER, F DOUBLE PRECISION, D DATE, "
            "N NUMERIC(10,2))");
        db().execute("INSERT INTO AMOSTRA (S, I, F, D, N) VALUES (:S, :I, :F, :D, :N)",
                     {{"S", "primeira"},
                      {"I", 1},
                      {"F", 2.5},
                      {"D", Variant::date(pla013::host::EncodeDate(2024, 3, 15))},
                      {"N", 10.25}});
        db().execute("INSERT INTO AMOSTRA (S, I, F, D, N) VALUES (:S, :I, :F, :D, :N)",
                     {{"S", "Açaí com maçã"}, {"I", 2}, {"F", Variant::null()}, {"D", Variant()}, {"N", Variant()}});
    }

    SociDatabase& db() { return m_scratch->db(); }
    DataPacket query(const std::string& sql, const SqlParams& params = {}) {
        return db().query(sql, params, "qryTeste");
    }

    std::unique_ptr<dbtest::ScratchDatabase> m_scratch;
};

TEST_P(Adapter, ColumnsBecomeTypedFieldsWithUpperCaseNamesAndNulls) {
    const DataPacket packet = query("select s, i, f, d, n from AMOSTRA order by i");
    ASSERT_EQ(packet.fields.size(), 5u);
    const std::vector<std::pair<std::string, FieldType>> expected = {{"S", FieldType::String},
                                                                     {"I", FieldType::Integer},
                                                                     {"F", FieldType::Float},
                                                                     {"D", FieldType::Date},
                                                                     {"N", FieldType::Float}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(packet.fields[i].name, expected[i].first);
        EXPECT_EQ(packet.fields[i].type, expected[i].second) << expected[i].first;
    }
    EXPECT_EQ(packet.fields[0].size, 20);
    EXPECT_EQ(packet.fields[1].size, 0);

    ASSERT_EQ(packet.rows.size(), 2u);
    const auto& first = packet.rows[0];
    EXPECT_EQ(first[0], Variant("primeira"));
    EXPECT_EQ(first[1], Variant(1));
    EXPECT_EQ(first[2], Variant(2.5));
    EXPECT_EQ(first[3], Variant::date(pla013::host::EncodeDate(2024, 3, 15)));
    EXPECT_EQ(first[4], Variant(10.25));
    const auto& second = packet.rows[1];
    EXPECT_EQ(second[0], Variant("Açaí com maçã"));
    for (std::size_t i = 2; i < 5; ++i) EXPECT_TRUE(second[i].isNull()) << i;
}

TEST_P(Adapter, ComputedColumnsGetTheTypeOfTheirValues) {
    const DataPacket packet = query(
        "SELECT COUNT(*) AS QTD, SUM(I) AS TOTAL, 1.5 AS METADE, S || '!' AS GRITO FROM AMOSTRA "
        "WHERE I = 1 GROUP BY S");
    ASSERT_EQ(packet.rows.size(), 1u);
    EXPECT_EQ(packet.fields[0].type, FieldType::Integer);
    EXPECT_EQ(packet.fields[1].type, FieldType::Integer);
    EXPECT_EQ(packet.fields[2].type, FieldType::Float);
    EXPECT_EQ(packet.fields[3].type, FieldType::String);
    EXPECT_EQ(packet.rows[0][0], Variant(1));
    EXPECT_EQ(packet.rows[0][1], Variant(1));
    EXPECT_EQ(packet.rows[0][2], Variant(1.5));
    EXPECT_EQ(packet.rows[0][3], Variant("primeira!"));
}

TEST_P(Adapter, NullUnassignedAndEmptyTextBindAsNull) {
    const std::string sql = "SELECT COALESCE(:VALOR, 'vazio') AS V FROM AMOSTRA WHERE I = 1";
    struct Case {
        Variant value;
        std::string result;
    };
    for (const Case& c : std::vector<Case>{{Variant::null(), "vazio"},
                                           {Variant(), "vazio"},
                                           {Variant(""), "vazio"},
                                           {Variant("x"), "x"},
                                           {Variant(" "), " "}}) {
        const DataPacket packet = query(sql, {{"VALOR", c.value}});
        ASSERT_EQ(packet.rows.size(), 1u);
        EXPECT_EQ(packet.rows[0][0].toString(), c.result);
    }

    db().setEmptyTextIsNull(false);
    EXPECT_EQ(query(sql, {{"VALOR", ""}}).rows.at(0).at(0).toString(), "");
    EXPECT_EQ(query(sql, {{"VALOR", Variant::null()}}).rows.at(0).at(0).toString(), "vazio");
}

TEST_P(Adapter, TheDialectsFunctionsAreAvailable) {
    db().setEmptyTextIsNull(false);
    if (GetParam() == DbEngine::Firebird) {
        // What the InterBase texts use: PARAM in the FROM list, NVLSTR, INSTR;
        // and SUBSTR of the report definitions.
        const DataPacket packet = query(
            "SELECT P_X.PARAM AS A, NVLSTR(P_X.PARAM, 'b') AS B, NVLSTR(:NULO, 'b') AS C, NVLSTR('a', 'b') AS D, "
            "INSTR('0002,0003', '0003') AS E, INSTR('0002', '0003') AS F, INSTR(:NULO, '1') AS G, "
            "SUBSTR('10001', 1, :N) AS H FROM AMOSTRA, PARAM(:VAZIO) P_X WHERE I = 1",
            {{"VAZIO", ""}, {"NULO", Variant::null()}, {"N", 2}});
        ASSERT_EQ(packet.rows.size(), 1u);
        const std::vector<std::string> expected = {"", "b", "b", "a", "6", "0", "~", "10"};
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(packet.rows[0][i].isNull() ? "~" : packet.rows[0][i].toString(), expected[i]) << i;
        return;
    }
    const DataPacket packet = query(
        "SELECT NVLSTR(:VAZIO, 'b') AS A, NVLSTR(:NULO, 'b') AS B, NVLSTR('a', 'b') AS C, "
        "NVL(:VAZIO, 'b') AS D, INSTR('0002,0003', '0003') AS E, INSTR('0002', '0003') AS F, "
        "NVL(I, 7) AS G FROM AMOSTRA WHERE I = 1",
        {{"VAZIO", ""}, {"NULO", Variant::null()}});
    ASSERT_EQ(packet.rows.size(), 1u);
    const auto& row = packet.rows[0];
    EXPECT_EQ(row[0].toString(), "b");
    EXPECT_EQ(row[1].toString(), "b");
    EXPECT_EQ(row[2].toString(), "a");
    EXPECT_EQ(row[3].toString(), "");  // NVL keeps an empty text
    EXPECT_EQ(row[4].toInt(), 6);
    EXPECT_EQ(row[5].toInt(), 0);
    EXPECT_EQ(row[6].toInt(), 1);
}

TEST_P(Adapter, ARepeatedQueryGivesEachRunItsOwnRows) {
    // Past the point where a server switches to a generic plan, past a
    // failed run and past more distinct texts than a session keeps prepared.
    const std::string sql = "SELECT I FROM AMOSTRA WHERE I >= :DE ORDER BY I";
    for (int run = 0; run < 8; ++run) {
        EXPECT_EQ(query(sql, {{"DE", 1}}).rows.size(), 2u) << run;
        EXPECT_EQ(query(sql, {{"DE", 2}}).rows.size(), 1u) << run;
        EXPECT_EQ(query(sql, {{"DE", Variant::null()}}).rows.size(), 0u) << run;
    }
    const std::string divide = "SELECT 10 / :D AS Q FROM AMOSTRA WHERE I = 1";
    if (GetParam() == DbEngine::PostgreSQL) {
        EXPECT_THROW(query(divide, {{"D", 0}}), EHostError);
    }
    EXPECT_EQ(query(divide, {{"D", 5}}).rows.at(0).at(0).toInt(), 2);
    for (int i = 0; i < 70; ++i)
        EXPECT_EQ(query("SELECT " + std::to_string(i) + " + :N AS V FROM AMOSTRA WHERE I = 1", {{"N", 1}})
                      .rows.at(0)
                      .at(0)
                      .toInt(),
                  i + 1);
    EXPECT_EQ(query(sql, {{"DE", 2}}).rows.size(), 1u);
}

TEST_P(Adapter, AParameterUsedTwiceIsBoundEverywhere) {
    const std::string sql = "SELECT S FROM AMOSTRA WHERE (S = :P_S) OR (:P_S = 'todas') ORDER BY I";
    EXPECT_EQ(query(sql, {{"P_S", "todas"}}).rows.size(), 2u);
    EXPECT_EQ(query(sql, {{"P_S", "primeira"}}).rows.size(), 1u);
    // Names match without regard to case.
    EXPECT_EQ(query(sql, {{"p_s", "todas"}}).rows.size(), 2u);
}

TEST_P(Adapter, CommentsMayMentionParametersThatAreNotGiven) {
    const DataPacket packet = query(
        "SELECT S -- :P_ANTIGO\nFROM AMOSTRA /* :P_OUTRO */ WHERE I = :P_I\n"
        "  -- AND (S <> :P_S)\n",
        {{"P_I", 2}});
    ASSERT_EQ(packet.rows.size(), 1u);
    EXPECT_EQ(packet.rows[0][0], Variant("Açaí com maçã"));
}

TEST_P(Adapter, ValuesAreBoundNeverPastedIntoTheText) {
    EXPECT_TRUE(query("SELECT S FROM AMOSTRA WHERE S = :S", {{"S", "x' OR '1'='1"}}).rows.empty());
    db().execute("INSERT INTO AMOSTRA (S, I) VALUES (:S, 3)", {{"S", "d'Ávila"}});
    EXPECT_EQ(query("SELECT S FROM AMOSTRA WHERE I = :I", {{"I", 3}}).rows.at(0).at(0), Variant("d'Ávila"));
}

TEST_P(Adapter, DatesBindAsDates) {
    EXPECT_EQ(query("SELECT S FROM AMOSTRA WHERE D = :D", {{"D", Variant::date(pla013::host::EncodeDate(2024, 3, 15))}})
                  .rows.size(),
              1u);
    EXPECT_EQ(query("SELECT S FROM AMOSTRA WHERE D > :D", {{"D", Variant::date(pla013::host::EncodeDate(2024, 3, 15))}})
                  .rows.size(),
              0u);
    EXPECT_EQ(query("SELECT S FROM AMOSTRA WHERE D >= :D", {{"D", Variant::date(pla013::host::EncodeDate(2024, 3, 1))}})
                  .rows.size(),
              1u);
}

TEST_P(Adapter, FailuresNameTheQueryAndCarryTheEnginesMessage) {
    const std::string broken = hostError([&] { db().query("SELECT NAOEXISTE FROM AMOSTRA", {}, "qryQuebrada"); });
    EXPECT_EQ(broken.rfind("qryQuebrada: ", 0), 0u) << broken;
    EXPECT_NE(lower(broken).find("naoexiste"), std::string::npos) << broken;

    const std::string missing = hostError([&] { db().query("SELECT S FROM AMOSTRA WHERE S = :P_X", {}, "qryFalta"); });
    EXPECT_EQ(missing.rfind("qryFalta: ", 0), 0u) << missing;
    EXPECT_NE(missing.find("P_X"), std::string::npos) << missing;

    const std::string array = hostError([&] {
        db().query("SELECT S FROM AMOSTRA WHERE S = :P_X", {{"P_X", Variant(std::vector<Variant>{1, 2})}}, "qryLista");
    });
    EXPECT_EQ(array.rfind("qryLista: ", 0), 0u) << array;

    const std::string script =
        hostError([&] { db().executeScript("CREATE TABLE X (A INTEGER);\nBOGUS;", "20-x.sql"); });
    EXPECT_EQ(script.rfind("20-x.sql: ", 0), 0u) << script;

    // The connection stays usable after a failure.
    EXPECT_EQ(query("SELECT S FROM AMOSTRA WHERE I = 1").rows.size(), 1u);
}

TEST_P(Adapter, TheTargetOpensTheSameDatabaseAgain) {
    SociDatabase again(db().target());
    EXPECT_EQ(again.query("SELECT S FROM AMOSTRA WHERE I = 1", {}, "qryOutra").rows.at(0).at(0), Variant("primeira"));
    EXPECT_EQ(SociDatabase::isPostgresUrl(db().location()), GetParam() == DbEngine::PostgreSQL);
    EXPECT_EQ(SociDatabase::isFirebirdUrl(db().location()), GetParam() == DbEngine::Firebird);
}

TEST_P(Adapter, OpenRunsTheEnginesDialectTextElseTheGenericOneAndNeverAnother) {
    // SQLite and PostgreSQL read the Oracle texts, Firebird the InterBase ones.
    const bool firebird = GetParam() == DbEngine::Firebird;
    const std::string own = "SELECT 'dialeto' AS ORIGEM FROM AMOSTRA WHERE I = :P_I";
    const std::string generic = "SELECT 'generico' AS ORIGEM FROM AMOSTRA WHERE I = :P_I";
    const std::string other = "SELECT não é SQL";
    auto texts = [&](const std::string& g, const std::string& dialect) {
        return firebird ? pla013::host::SqlTexts{g, other, other, dialect}
                        : pla013::host::SqlTexts{g, dialect, other, other};
    };
    struct Case {
        std::string generic, dialect, origin;
    };
    const std::vector<Case> cases = {
        {generic, own, "dialeto"},
        {generic, "", "generico"},
        {generic, "  \n", "generico"},
        {"", own, "dialeto"},
    };
    for (const Case& c : cases) {
        const DataPacket packet =
            db().Open(pla013::host::QueryRequest{"qryDialeto", texts(c.generic, c.dialect), {{"P_I", 1}}});
        ASSERT_EQ(packet.rows.size(), 1u);
        EXPECT_EQ(packet.rows[0][0].toString(), c.origin);
    }
    // Only the other dialects' texts: refused, naming the query and the engine.
    const std::string refused = hostError([&] {
        db().Open(pla013::host::QueryRequest{"qrySemTexto", texts("", " "), {{"P_I", 1}}});
    });
    EXPECT_NE(refused.find("qrySemTexto"), std::string::npos) << refused;
    EXPECT_NE(refused.find(dbtest::engineName(GetParam())), std::string::npos) << refused;
}

TEST_P(Adapter, TransactionsCommitOrRollBackAsAWhole) {
    EXPECT_THROW(db().transaction([&] {
        db().execute("INSERT INTO AMOSTRA (S, I) VALUES ('desfeita', 10)");
        db().transaction([&] { db().execute("INSERT INTO AMOSTRA (S, I) VALUES ('interna', 11)"); });
        throw std::runtime_error("falhou");
    }),
                 std::runtime_error);
    EXPECT_TRUE(query("SELECT S FROM AMOSTRA WHERE I >= 10").rows.empty());

    db().transaction([&] {
        db().execute("INSERT INTO AMOSTRA (S, I) VALUES ('feita', 10)");
        db().transaction([&] { db().execute("INSERT INTO AMOSTRA (S, I) VALUES ('interna', 11)"); });
    });
    EXPECT_EQ(query("SELECT S FROM AMOSTRA WHERE I >= 10").rows.size(), 2u);
    EXPECT_EQ(db().execute("UPDATE AMOSTRA SET S = 'x' WHERE I >= 10"), 2);
}

// The guard of the report definitions' statements, for a write that got past
// their text check: refused by the engine, and lifted afterwards, also after
// a refusal.
TEST_P(Adapter, ReadOnlyScopeRefusesEveryChangeAndEndsWithTheWork) {
    const bool sqlite = GetParam() == DbEngine::SQLite;
    const std::string copy =
        sqlite ? (std::filesystem::path(m_scratch->location()).parent_path() / "copia.db").string() : "";
    std::vector<std::vector<std::string>> cases = {
        {"DELETE FROM AMOSTRA"}, {"UPDATE AMOSTRA SET I = 9"},       {"INSERT INTO AMOSTRA (I) VALUES (3)"},
        {"DROP TABLE AMOSTRA"},  {"CREATE TABLE OUTRA (A INTEGER)"}, {"COMMIT", "DELETE FROM AMOSTRA"},
    };
    if (sqlite) {
        cases.push_back({"PRAGMA query_only = 0", "DELETE FROM AMOSTRA"});
        cases.push_back({"ATTACH DATABASE '" + copy + "' AS C"});
        cases.push_back({"VACUUM INTO '" + copy + "'"});
    } else {
        cases.push_back({"SET TRANSACTION READ WRITE", "DELETE FROM AMOSTRA"});
    }
    for (const auto& statements : cases) {
        SCOPED_TRACE(statements.front());
        hostError([&] {
            db().RunReadOnly([&] {
                EXPECT_EQ(query("SELECT COUNT(*) AS N FROM AMOSTRA").rows.at(0).at(0).toInt(), 2);
                for (const auto& s : statements) db().execute(s);
            });
        });
    }
    EXPECT_EQ(query("SELECT COUNT(*) AS N FROM AMOSTRA WHERE I IN (1, 2)").rows.at(0).at(0).toInt(), 2);
    EXPECT_EQ(query("SELECT COUNT(*) AS N FROM AMOSTRA").rows.at(0).at(0).toInt(), 2);
    if (sqlite) {
        EXPECT_FALSE(std::filesystem::exists(copy));
    }
    // Lifted: writes work again outside the scope.
    EXPECT_EQ(db().execute("UPDATE AMOSTRA SET I = I + 10"), 2);
    db().execute("CREATE TABLE OUTRA (A INTEGER)");
}

// A cursor hands the rows Open returns, in the read-only scope (where it
// streams: PostgreSQL in batches, Firebird and SQLite a row per fetch) and
// outside it, with a text parameter bound and long texts cut.
TEST_P(Adapter, ACursorReadsTheRowsOpenReturns) {
    db().execute("CREATE TABLE DIGITO (N INTEGER)");
    for (int n = 0; n < 10; ++n) db().execute("INSERT INTO DIGITO (N) VALUES (:N)", {{"N", n}});
    db().execute("CREATE TABLE MUITAS (N INTEGER, S VARCHAR(40))");
    db().execute(
        "INSERT INTO MUITAS (N, S) SELECT a.N * 1000 + b.N * 100 + c.N * 10 + d.N, 'linha número ' || "
        "CAST(a.N * 1000 + b.N * 100 + c.N * 10 + d.N AS VARCHAR(10)) FROM DIGITO a, DIGITO b, DIGITO c, DIGITO d");
    pla013::host::QueryRequest request;
    request.name = "qryMuitas";
    request.sql.generic = "SELECT N, S FROM MUITAS WHERE S <> :S ORDER BY N";
    request.params = {{"S", std::string("linha número 7")}};
    request.maxTextLength = 8;
    const DataPacket whole = db().Open(request);
    ASSERT_EQ(whole.rows.size(), 9999u);
    EXPECT_EQ(whole.rows[0][1], Variant("linha nú"));
    auto readAll = [&] {
        auto cursor = db().Read(request);
        EXPECT_EQ(cursor->fields().size(), whole.fields.size());
        std::vector<std::vector<Variant>> rows;
        for (std::vector<Variant> row; cursor->next(row);) rows.push_back(row);
        EXPECT_EQ(rows, whole.rows);
    };
    db().RunReadOnly(readAll);
    readAll();
}

INSTANTIATE_TEST_SUITE_P(Engines, Adapter,
                         ::testing::Values(DbEngine::SQLite, DbEngine::PostgreSQL, DbEngine::Firebird),
                         [](const auto& info) { return std::string(dbtest::engineName(info.param)); });

TEST(SqliteAdapter, AComputedColumnWithMixedValuesFallsBackToText) {
    dbtest::ScratchDatabase scratch(DbEngine::SQLite, false);
    const DataPacket packet = scratch.db().query(
        "SELECT CASE WHEN NRNIVEL = 1 THEN 5 ELSE 'cinco' END AS M FROM CODEPICTURE ORDER BY NRNIVEL", {}, "qryMista");
    EXPECT_TRUE(packet.rows.empty());
    scratch.db().execute("INSERT INTO CODEPICTURE VALUES ('PRATO', 1, 1)");
    scratch.db().execute("INSERT INTO CODEPICTURE VALUES ('PRATO', 2, 3)");
    const DataPacket mixed = scratch.db().query(
        "SELECT CASE WHEN NRNIVEL = 1 THEN 5 ELSE 'cinco' END AS M FROM CODEPICTURE ORDER BY NRNIVEL", {}, "qryMista");
    ASSERT_EQ(mixed.rows.size(), 2u);
    EXPECT_EQ(mixed.fields[0].type, FieldType::String);
    EXPECT_EQ(mixed.rows[0][0], Variant("5"));
    EXPECT_EQ(mixed.rows[1][0], Variant("cinco"));
}

TEST(SqliteAdapter, OpeningSomethingThatIsNotADatabaseFailsClearly) {
    dbtest::TempDir dir;
    const std::string missing = dir.file("nao-existe.sqlite");
    const std::string notFound = hostError([&] { SociDatabase db(missing); });
    EXPECT_NE(notFound.find("não encontrado"), std::string::npos) << notFound;
    EXPECT_NE(notFound.find(missing), std::string::npos) << notFound;
    EXPECT_FALSE(std::filesystem::exists(missing)) << "opening must not create an empty database";

    const std::string text = dir.file("texto.sqlite");
    std::ofstream(text) << "isto não é um banco de dados, apenas texto comum suficientemente longo para o cabeçalho\n";
    const std::string notDb = hostError([&] { SociDatabase db(text); });
    EXPECT_NE(notDb.find(text), std::string::npos) << notDb;

    EXPECT_NE(hostError([&] { SociDatabase db(dir.path().string()); }).find("pasta"), std::string::npos);
    EXPECT_FALSE(hostError([&] { SociDatabase db(""); }).empty());
}

TEST(PostgresUrl, AFailedConnectionNamesTheServerButNotThePassword) {
    const std::string url = "postgresql://cozinha:segredo@127.0.0.1:1/catering";
    const std::string message = hostError([&] { SociDatabase db(url); });
    EXPECT_NE(message.find("postgresql://cozinha:***@127.0.0.1:1/catering"), std::string::npos) << message;
    EXPECT_EQ(message.find("segredo"), std::string::npos) << message;
}

TEST(SqlText, ParameterNamesSkipLiteralsCommentsAndCasts) {
    using pla013::db::internal::parameterNames;
    struct Case {
        std::string sql;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {"SELECT 1 WHERE A = :P_A AND (:P_A = 'T') AND B = :p_b", {"P_A", "p_b"}},
        {"SELECT ':P_LITERAL', \"col:P_QUOTED\" FROM T WHERE A = :P_A", {"P_A"}},
        {"WHERE (A = :P_A) --AND :P_COMMENTED\n  -- (B <> :P_OTHER)\nORDER BY A", {"P_A"}},
        {"SELECT /* :P_BLOCK */ A::text FROM T WHERE A = :P_A", {"P_A"}},
        {"SELECT 'it''s :P_NOT' FROM T WHERE A=:P1", {"P1"}},
        {"SELECT '10:30' AS HORA, :_X9", {"_X9"}},
        {"SELECT 1", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(parameterNames(c.sql), c.names) << c.sql;
}

TEST(SqlText, WithoutCommentsKeepsLiteralsAndLineEnds) {
    using pla013::db::internal::withoutComments;
    EXPECT_EQ(withoutComments("A --x :P\nB"), "A \nB");
    EXPECT_EQ(withoutComments("A/* :P */B"), "A B");
    EXPECT_EQ(withoutComments("'--no' \"/*no*/\" -- yes"), "'--no' \"/*no*/\" ");
    EXPECT_EQ(withoutComments("'it''s' -- x"), "'it''s' ");
}

}  // namespace
