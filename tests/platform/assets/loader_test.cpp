/*
 * Feeds the asset database broken, odd and valid JSON and checks both what is reported and what
 * loads regardless. A table of bad inputs runs through one loop, and later tests cover number
 * ranges, references between files, redefinition and kinds parsed by registered code. Results are
 * read from two places: the LoadResult of a load call, and the fixture's log, which also receives
 * problems found when a scene or template is created. A recurring rule is that a bad field keeps
 * its default and leaves the load ok, while unreadable text fails the load without stopping its
 * neighbours.
 */
#include "platform/assets/asset_database.h"
#include "platform/assets/instantiate.h"
#include "platform/core/log.h"
#include "support/scene_fixture.h"
#include "test_types.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace bh {
namespace {

using test::SceneFixture;
using test::TestEnemyConfig;
using test::TestWave;
using Files = std::vector<std::pair<std::string, std::string>>;

// The outer object counts as one container, so depth - 1 arrays go inside it: Nested(3) ends in
// "pad": [[]]. The depth must be at least 2, because with 1 the key would have no value. As pad is
// not a field of TestWave, a text that passes the depth limit shows up as an unknown field
// warning.
std::string Nested(int depth) {
    // An object holding arrays: `depth` containers in all.
    std::string open(static_cast<size_t>(depth - 1), '[');
    std::string close(static_cast<size_t>(depth - 1), ']');
    return R"({"type": "TestWave", "name": "Deep", "count": 1, "pad": )" + open + close + "}";
}

// The parts must all occur in the same entry, in whatever order, and that entry must have exactly
// the given level. Parts spread over several entries do not count, which ties the file name to the
// message about it.
bool LineWith(const LogCapture& log, LogLevel level, const std::vector<std::string>& parts) {
    for (const LogEntry& e : log.Entries()) {
        if (e.level != level) continue;
        bool all = true;
        for (const std::string& p : parts) all = all && e.text.find(p) != std::string::npos;
        if (all) return true;
    }
    return false;
}

// One row of the table. The files are loaded together, then the scene or the template is created
// if one is named, and a null pointer skips that step or check. The expected line may come from
// any of these stages.
struct LoaderCase {
    const char* label;
    Files files;
    const char* scene;        // created afterwards when set
    const char* instantiate;  // template copied afterwards when set
    LogLevel level;
    std::vector<std::string> line;  // all in one log line
    // Expected LoadResult::ok. It stays true for rows that only produce warnings, even when a
    // record or component was skipped.
    bool loadOk;
    const char* stillLoaded;  // "Kind/Name" that loads despite the problem
};

// Placed beside a broken file to show that the failure of one file does not keep another from
// loading.
const std::string kGoodWave = R"({"type": "TestWave", "name": "Good", "count": 2})";
// COMPONENTS is a placeholder inside the array brackets; the text is not valid JSON until
// SceneWith has replaced it.
const std::string kScene = R"({"scene": "S", "entities": [{"name": "Barn", "components": [COMPONENTS]}]})";

// Takes one or more component objects separated by commas, without the brackets. The 10 is the
// length of the word COMPONENTS, so the two have to change together.
std::string SceneWith(const std::string& components) {
    std::string s = kScene;
    return s.replace(s.find("COMPONENTS"), 10, components);
}

// Rows run from unreadable text, through bad fields and asset references, to problems that appear
// only when a scene or template is created. The two nesting rows sit on either side of the limit:
// 64 levels load with a warning, 65 are an error. In the cycle rows the load is not ok, yet the
// templates remain registered, which is why they can be instantiated afterwards. A row checks only
// the line it names, so other messages may be logged as well; the row with layer 40 looks only for
// the position message.
std::vector<LoaderCase> Cases() {
    return {
        {"malformed JSON", {{"bad.json", R"({"type": "TestWave", "count": })"}, {"good.json", kGoodWave}}, nullptr,
         nullptr, LogLevel::Error, {"bad.json: ", "line 1"}, false, "TestWave/Good"},
        {"truncated JSON", {{"cut.json", R"({"type": "TestWave", "count": 3)"}, {"good.json", kGoodWave}}, nullptr,
         nullptr, LogLevel::Error, {"cut.json: "}, false, "TestWave/Good"},
        {"empty file", {{"empty.json", ""}, {"good.json", kGoodWave}}, nullptr, nullptr, LogLevel::Error,
         {"empty.json: "}, false, "TestWave/Good"},
        {"no known shape", {{"odd.json", R"({"what": 1})"}}, nullptr, nullptr, LogLevel::Error,
         {"odd.json: ", "neither a scene"}, false, nullptr},
        {"top level not an object", {{"list.json", "[1, 2]"}}, nullptr, nullptr, LogLevel::Error,
         {"list.json: ", "object"}, false, nullptr},
        {"nesting 64 levels", {{"deep.json", Nested(64)}}, nullptr, nullptr, LogLevel::Warning,
         {"deep.json: Deep.pad: unknown field"}, true, "TestWave/Deep"},
        {"nesting 65 levels", {{"deep.json", Nested(65)}, {"good.json", kGoodWave}}, nullptr, nullptr,
         LogLevel::Error, {"deep.json: ", "deeper than 64"}, false, "TestWave/Good"},
        {"wrong field type", {{"w.json", R"({"type": "TestWave", "name": "W", "count": "three"})"}}, nullptr,
         nullptr, LogLevel::Warning, {"w.json: W.count: expected a whole number"}, true, "TestWave/W"},
        {"unknown field", {{"w.json", R"({"type": "TestWave", "name": "W", "cuont": 3})"}}, nullptr, nullptr,
         LogLevel::Warning, {"w.json: W.cuont: unknown field of TestWave"}, true, "TestWave/W"},
        {"unknown asset type", {{"x.json", R"({"type": "NoSuchKind"})"}, {"good.json", kGoodWave}}, nullptr,
         nullptr, LogLevel::Warning, {"x.json: type: unknown asset type NoSuchKind"}, true, "TestWave/Good"},
        {"component type used as an asset", {{"x.json", R"({"type": "TestHealth"})"}}, nullptr, nullptr,
         LogLevel::Warning, {"x.json: type: TestHealth is a component type"}, true, nullptr},
        {"unknown asset reference",
         {{"w.json", R"({"type": "TestWave", "name": "W", "enemy": "@TestEnemyConfig/Missing"})"}}, nullptr,
         nullptr, LogLevel::Warning, {"w.json: W.enemy: unknown asset @TestEnemyConfig/Missing"}, true,
         "TestWave/W"},
        {"asset reference of another type",
         {{"w.json", R"({"assets": [{"type": "TestWave", "name": "A"},
                                    {"type": "TestWave", "name": "W", "enemy": "@TestWave/A"}]})"}},
         nullptr, nullptr, LogLevel::Warning, {"w.json: W.enemy: @TestWave/A is not of the type"}, true,
         "TestWave/W"},
        {"unnamed asset in a list", {{"l.json", R"({"assets": [{"type": "TestWave"}]})"}}, nullptr, nullptr,
         LogLevel::Warning, {"l.json: assets[0].name: an asset needs a name"}, true, nullptr},
        {"unknown component type", {{"s.json", SceneWith(R"({"type": "NoSuchComponent"}, {"type": "TestHealth"})")}},
         "S", nullptr, LogLevel::Warning, {"s.json: Barn.components[0]: unknown component type NoSuchComponent"},
         true, "Scene/S"},
        {"unknown component field", {{"s.json", SceneWith(R"({"type": "TestHealth", "MaxHeath": 5})")}}, "S",
         nullptr, LogLevel::Warning, {"s.json: Barn/TestHealth.MaxHeath: unknown field of TestHealth"}, true,
         "Scene/S"},
        {"wrong component field type", {{"s.json", SceneWith(R"({"type": "TestHealth", "MaxHealth": [1]})")}}, "S",
         nullptr, LogLevel::Warning, {"s.json: Barn/TestHealth.MaxHealth: expected a whole number"}, true,
         "Scene/S"},
        {"wrong entity member type",
         {{"s.json", R"({"scene": "S", "entities": [{"name": "Barn", "layer": 40, "position": [1, 2]}]})"}}, "S",
         nullptr, LogLevel::Warning, {"s.json: Barn.position: expected [x, y, z]"}, true, "Scene/S"},
        {"reference to a missing entity", {{"s.json", SceneWith(R"({"type": "TestEnemy", "target": "#/Nobody"})")}},
         "S", nullptr, LogLevel::Warning, {"s.json: Barn/TestEnemy.target: ", "#/Nobody"}, true, "Scene/S"},
        {"reference to a missing component",
         {{"s.json", SceneWith(R"({"type": "TestEnemy", "head": "#self/TestCollider"})")}}, "S", nullptr,
         LogLevel::Warning, {"s.json: Barn/TestEnemy.head: ", "TestCollider"}, true, "Scene/S"},
        {"instance of an unknown template",
         {{"s.json", R"({"scene": "S", "entities": [{"instance": "Nope", "name": "N"}, {"name": "Barn"}]})"}}, "S",
         nullptr, LogLevel::Warning, {"s.json: N: unknown template Nope"}, true, "Scene/S"},
        {"override of a missing child",
         {{"t.json", R"({"template": "T", "root": {"components": [{"type": "TestHealth"}]}})"},
          {"s.json", R"({"scene": "S", "entities": [{"instance": "T",
                         "overrides": {"Arm/TestHealth": {"MaxHealth": 1}}}]})"}},
         "S", nullptr, LogLevel::Warning, {"s.json: T.overrides.Arm/TestHealth: the copy has no entity Arm"}, true,
         "Scene/S"},
        {"template instance cycle",
         {{"a.json", R"({"template": "A", "root": {"children": [{"instance": "B"}]}})"},
          {"b.json", R"({"template": "B", "root": {"children": [{"instance": "A"}]}})"}},
         nullptr, "A", LogLevel::Error, {"template instance cycle"}, false, "Template/B"},
        {"template instancing itself", {{"a.json", R"({"template": "A", "root": {"instance": "A"}})"}}, nullptr,
         "A", LogLevel::Error, {"a.json: A: template instance cycle A -> A"}, false, "Template/A"},
    };
}

TEST(AssetLoaderTest, BadInputGivesAClearMessageNamingFileAndKey) {
    for (const LoaderCase& c : Cases()) {
        // Puts the row's label into each failure message, since all rows share the same
        // expectations.
        SCOPED_TRACE(c.label);
        // A new fixture per row, so that a line logged or an asset loaded by an earlier row cannot
        // satisfy this one.
        SceneFixture f;
        LoadResult r = f.assets().LoadTexts(c.files);
        EXPECT_EQ(r.ok, c.loadOk);
        if (c.scene) {
            // Creating the scene must succeed in spite of its bad part; the complaint is looked
            // for in the log.
            EXPECT_TRUE(LoadScene(f.world(), f.assets(), c.scene));
        }
        if (c.instantiate) {
            const Template* t = f.assets().FindTemplate(c.instantiate);
            // A fatal failure here leaves the whole test, so the remaining rows would not run.
            ASSERT_NE(t, nullptr);
            Instantiate(f.world(), *t);
        }
        EXPECT_TRUE(LineWith(f.log(), c.level, c.line)) << "expected a line with " << c.line.front();
        if (c.stillLoaded) {
            // Splits at the first slash: "TestWave/Good" becomes kind TestWave and name Good.
            // Scenes and templates are looked up in the same way, under the kinds Scene and
            // Template.
            std::string s = c.stillLoaded;
            EXPECT_TRUE(f.assets().Contains(s.substr(0, s.find('/')), s.substr(s.find('/') + 1)));
        }
    }
}

TEST(AssetLoaderTest, ProblemsKeepDefaultsAndLoadTheRest) {
    SceneFixture f;
    LoadResult r = f.assets().LoadText(
        "w.json", R"({"assets": [{"type": "TestWave", "name": "W", "count": "three", "extras": 4, "cuont": 1},
                                 {"type": "TestEnemyConfig", "name": "E", "health": 7}]})");
    EXPECT_TRUE(r.ok);
    // One warning for each bad key of W: the text in count, the number in extras and the unknown
    // cuont. E comes after them in the same list and must load untouched.
    EXPECT_EQ(r.warnings.size(), 3u);
    auto w = f.assets().Get<TestWave>("TestWave", "W");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->count, 0);
    EXPECT_TRUE(w->extras.empty());
    ASSERT_TRUE(f.assets().Get<TestEnemyConfig>("TestEnemyConfig", "E"));
    EXPECT_EQ(f.assets().Get<TestEnemyConfig>("TestEnemyConfig", "E")->health, 7);

    // The scene keeps the components it can make and the defaults of what it cannot read.
    Entity* barn = f.LoadSceneJson(
        R"({"entities": [{"name": "Barn", "layer": 40, "rotation": [0, 0, 0, 0], "scale": "big",
                          "components": [{"type": "NoSuch"}, {"type": "TestHealth", "MaxHealth": "x"}]}]})");
    ASSERT_NE(barn, nullptr);
    // A layer of 40 is not accepted, so the entity stays on the default layer 0.
    EXPECT_EQ(barn->layer(), 0);
    EXPECT_EQ(barn->transform().localScale(), Vec3(1));
    // Only the unknown component is dropped. TestHealth is still made, with its default of 100 in
    // place of the unreadable value.
    ASSERT_EQ(barn->components().size(), 1u);
    EXPECT_EQ(barn->GetComponent<test::TestHealth>()->MaxHealth, 100);
}

// A whole number that does not fit its field is refused, never wrapped: -1 slots would
// otherwise be four billion. The field keeps its default and the rest of the record loads.
TEST(AssetLoaderTest, WholeNumbersOutsideTheirFieldsRangeAreRefused) {
    // The value is raw JSON text rather than a number, so that literals too large for a C++
    // integer reach the parser exactly as written.
    struct Case {
        const char* field;
        const char* value;
    };
    // Several values lie one step outside the range: 2147483648 and -2147483649 for a signed
    // 32-bit count, -1 and 4294967296 for an unsigned 32-bit slots, -1 and 256 for an 8-bit tier.
    // 9223372036854775808 is one more than a signed 64-bit integer holds, while 1e12 and 1e300 are
    // whole numbers written in exponent form.
    const Case cases[] = {
        {"count", "1e12"},  {"count", "2147483648"}, {"count", "-2147483649"}, {"count", "9223372036854775808"},
        {"count", "1e300"}, {"slots", "-1"},         {"slots", "4294967296"},  {"tier", "256"},
        {"tier", "-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.value);
        SceneFixture f;
        // The record first gives all three fields good values and then repeats the key under test
        // with the bad one. The later duplicate is the one that counts. The raw string ends with
        // the opening quote of that repeated key, and the closing quote is added after the field
        // name.
        LoadResult r = f.assets().LoadText(
            "waves/w.json", std::string(R"({"assets": [{"type": "TestWave", "name": "W", "count": 7, "slots": 5, "tier": 2, ")") +
                                c.field + "\": " + c.value + "}]}");
        EXPECT_TRUE(r.ok);
        // Exactly one error is logged although the load as a whole counts as ok: a refused number
        // is reported more loudly than a wrong type, but the record survives.
        EXPECT_EQ(f.log().Count(LogLevel::Error), 1);
        EXPECT_TRUE(LineWith(f.log(), LogLevel::Error, {"waves/w.json", c.field, "range"}));
        auto w = f.assets().Get<TestWave>("TestWave", "W");
        ASSERT_TRUE(w);
        const std::string field = c.field;
        // The field under test shows its default (0, 3 or 1), not the good value given earlier in
        // the text, and the other two keep theirs. For slots with -1 that means count 7, slots 3,
        // tier 2.
        EXPECT_EQ(w->count, field == "count" ? 0 : 7);
        EXPECT_EQ(w->slots, field == "slots" ? 3u : 5u);
        EXPECT_EQ(w->tier, field == "tier" ? 1 : 2);
    }

    // In a scene too, with the scene's file and the key named.
    SceneFixture f;
    Entity* barn = f.LoadSceneJson(
        R"({"entities": [{"name": "Barn", "components": [{"type": "TestHealth", "MaxHealth": 1e12}]}]})");
    ASSERT_NE(barn, nullptr);
    EXPECT_EQ(barn->GetComponent<test::TestHealth>()->MaxHealth, 100);
    EXPECT_TRUE(LineWith(f.log(), LogLevel::Error, {"MaxHealth", "range"}));

    // A wired event's argument too: its binding is refused rather than called with a wrapped number.
    SceneFixture g;
    // Both bindings call Die on the entity itself and differ only in the argument. 5000000000 does
    // not fit in 32 bits, so the first binding is dropped and the second is the one that remains.
    Entity* wired = g.LoadSceneJson(R"({"entities": [{"name": "Barn", "components": [{"type": "TestHealth",
        "OnDeath": [{"target": "#self", "op": "Die", "arg": 5000000000}, {"target": "#self", "op": "Die"}]}]}]})");
    ASSERT_NE(wired, nullptr);
    EXPECT_EQ(wired->GetComponent<test::TestHealth>()->OnDeath.bindings().size(), 1u);
    EXPECT_TRUE(LineWith(g.log(), LogLevel::Error, {"OnDeath", "range"}));
}

// A number beyond a float field's range would read as infinity, which turns into nonsense
// wherever the game makes it whole; it is refused like a whole number out of range.
TEST(AssetLoaderTest, NumbersBeyondAFloatFieldsRangeAreRefused) {
    // The largest float is about 3.4e38, so 1e39 is too big in either direction. All three values
    // are finite as doubles, which means the limit checked is that of the field and not that of
    // the parser.
    for (const char* value : {"1e39", "-1e39", "1e300"}) {
        SCOPED_TRACE(value);
        SceneFixture f;
        LoadResult r = f.assets().LoadText(
            "configs/e.json", std::string(R"({"type": "TestEnemyConfig", "name": "E", "health": 5, "speed": )") + value + "}");
        EXPECT_TRUE(r.ok);
        auto e = f.assets().Get<TestEnemyConfig>("TestEnemyConfig", "E");
        ASSERT_TRUE(e);
        // The default speed of 1 remains, and health from the same record is still read.
        EXPECT_EQ(e->speed, 1);
        EXPECT_EQ(e->health, 5);
        EXPECT_TRUE(LineWith(f.log(), LogLevel::Error, {"configs/e.json", "speed", "range"}));
    }
    SceneFixture f;
    // The counterpart just inside the limit: a large value that a float can hold must be accepted
    // without an error.
    f.assets().LoadText("configs/e.json", R"({"type": "TestEnemyConfig", "name": "E", "speed": 3.4e38})");
    EXPECT_FLOAT_EQ(f.assets().Get<TestEnemyConfig>("TestEnemyConfig", "E")->speed, 3.4e38f);
    EXPECT_EQ(f.log().Count(LogLevel::Error), 0);
}

// Fast and Slow reference each other; under the leak checker this also shows that such a
// cycle does not keep them alive past the database.
TEST(AssetLoaderTest, FolderLoadsRecordsReferencingRecordsAcrossFilesInAnyOrder) {
    SceneFixture f;
    LoadResult r = f.assets().LoadFolder(BARNHOLD_TEST_DATA_DIR "/assets/content");
    EXPECT_TRUE(r.ok) << (r.errors.empty() ? "" : r.errors.front());
    EXPECT_TRUE(r.warnings.empty()) << r.warnings.front();
    // The number of files in the test data folder. Adding or removing one there means changing
    // this count, and perhaps the name lists below.
    EXPECT_EQ(r.filesLoaded, 7);

    auto fast = f.assets().Get<TestEnemyConfig>("TestEnemyConfig", "Fast");  // named by its file
    auto slow = f.assets().Get<TestEnemyConfig>("TestEnemyConfig", "Slow");
    auto wave = f.assets().Get<TestWave>("TestWave", "Level1_Wave1");
    ASSERT_TRUE(fast && slow && wave);
    EXPECT_EQ(fast->health, 20);
    EXPECT_FLOAT_EQ(fast->speed, 3.5f);
    EXPECT_EQ(fast->label, "fast one");
    // These compare pointers, so they show that each reference leads to the one shared object and
    // not to an equal copy. Fast and Slow point at each other, so whichever is read first refers
    // to a record not yet read.
    EXPECT_EQ(fast->next, slow);
    EXPECT_EQ(slow->next, fast);
    EXPECT_EQ(wave->enemy, fast);
    ASSERT_EQ(wave->extras.size(), 2u);
    EXPECT_EQ(wave->extras[0], slow);
    EXPECT_EQ(wave->extras[1], fast);
    EXPECT_EQ(wave->spawn.get(), f.assets().FindTemplate("Zombie"));

    // The build list keeps its own order, Boot before Arena, because scene indexes depend on it.
    // NamesOf gives the same two scenes alphabetically.
    EXPECT_EQ(f.assets().BuildList(), (std::vector<std::string>{"Boot", "Arena"}));
    EXPECT_EQ(f.assets().NamesOf("TestWave"), (std::vector<std::string>{"Level1_Wave1", "Level1_Wave2"}));
    EXPECT_EQ(f.assets().NamesOf("Scene"), (std::vector<std::string>{"Arena", "Boot"}));

    // Shared: a change through one holder is seen by all.
    f.assets().Get<TestEnemyConfig>("TestEnemyConfig", "Fast")->health = 99;
    EXPECT_EQ(wave->enemy->health, 99);

    // Names, and fields writing their references back.
    EXPECT_EQ(f.assets().NameOf(fast.get()), "Fast");
    EXPECT_EQ(f.assets().ReferenceOf(fast.get()), "@TestEnemyConfig/Fast");
    // The address of an object the database does not hold gives an empty name.
    EXPECT_EQ(f.assets().NameOf(&r), "");
    // Writing a field goes the opposite way from loading: the pointer held by the wave is turned
    // back into its reference text, for assets and templates alike.
    const TypeInfo* waveType = TypeRegistry::Get().Find("TestWave");
    EXPECT_EQ(waveType->FindField("enemy")->write(wave.get()), Json("@TestEnemyConfig/Fast"));
    EXPECT_EQ(waveType->FindField("spawn")->write(wave.get()), Json("@Template/Zombie"));
}

TEST(AssetLoaderTest, LookupsOfAbsentOrOtherTypedAssetsGiveNullAndAWarning) {
    SceneFixture f;
    f.AddAssets("w.json", kGoodWave);
    EXPECT_FALSE(f.assets().Get<TestWave>("TestWave", "Nope"));
    EXPECT_TRUE(f.log().Contains(LogLevel::Warning, "@TestWave/Nope not found"));
    // The record exists, but its C++ type is not the requested one. The type is checked before the
    // pointer is handed out, so the result is null and not a miscast object.
    EXPECT_FALSE(f.assets().Get<TestEnemyConfig>("TestWave", "Good"));
    EXPECT_TRUE(f.log().Contains(LogLevel::Warning, "@TestWave/Good is not of the type"));
    // The lookup that takes a type_info at run time makes the same check as the templated one.
    EXPECT_FALSE(f.assets().Find("TestWave", "Good", typeid(TestEnemyConfig)));
    EXPECT_EQ(f.assets().FindTemplate("Nope"), nullptr);
    EXPECT_EQ(f.assets().FindScene("Nope"), nullptr);
}

TEST(AssetLoaderTest, ALaterDefinitionReplacesTheEarlierAndTheOldObjectKeepsItsName) {
    SceneFixture f;
    f.AddAssets("a.json", R"({"type": "TestEnemyConfig", "name": "E", "health": 1})");
    // This shared pointer keeps the first object alive after its entry has been replaced.
    auto first = f.assets().Get<TestEnemyConfig>("TestEnemyConfig", "E");
    LoadResult r = f.assets().LoadText("b.json", R"({"type": "TestEnemyConfig", "name": "E", "health": 2})");
    EXPECT_TRUE(r.HasWarning("b.json: TestEnemyConfig/E: defined again (first in a.json)"));
    EXPECT_EQ(f.assets().Get<TestEnemyConfig>("TestEnemyConfig", "E")->health, 2);
    // Redefinition puts a new object in the entry and does not write into the old one, so existing
    // holders keep the values they had.
    EXPECT_EQ(first->health, 1);
    EXPECT_EQ(f.assets().NameOf(first.get()), "E");
    // Both definitions share a kind and a name, so only one entry is listed, even though the old
    // object can still be named.
    EXPECT_EQ(f.assets().NamesOf("TestEnemyConfig").size(), 1u);
}

// A kind parsed by code, as other modules register theirs.
struct TestClip {
    float length = 0;
    // Optional link to another clip, which lets the test build a chain that closes on itself.
    std::shared_ptr<TestClip> then;
};

TEST(AssetLoaderTest, RegisteredKindsParseOnDemandSoTheyReferenceEachOtherInAnyOrder) {
    // Registration is made on the class, not on a database instance, and comes before the fixture
    // that loads clips. The function returns the parsed object as a shared_ptr<void>, with the
    // typeid recording what it really is.
    AssetDatabase::RegisterKind("TestClip", typeid(TestClip), [](const Json& j, FieldLoadContext& ctx) {
        auto clip = std::make_shared<TestClip>();
        if (!j.contains("length") || !j["length"].is_number()) {
            ctx.Warn("a clip needs a length");
            // A null result means there is no asset: the record is left out of the database, as
            // the last check of this test confirms. The warning text is given without a location,
            // which the context adds in front as file, kind and name.
            return std::shared_ptr<void>();
        }
        clip->length = j["length"].get<float>();
        // Resolving the reference may parse the other clip in the middle of this one, so the order
        // of the files does not matter. The static cast relies on the typeid passed along with it,
        // and a null result simply leaves the link empty.
        if (j.contains("then") && j["then"].is_string())
            clip->then = std::static_pointer_cast<TestClip>(ctx.ResolveAssetRef(j["then"].get<std::string>(),
                                                                                typeid(TestClip)));
        return std::static_pointer_cast<void>(clip);
    });
    SceneFixture f;
    // None of the records has a name, so each is called after its file. Parsing a asks for b,
    // which asks for c, which asks for a again while a is still unfinished. That last request
    // gives null and a warning against c, so the chain is a, b, c and then nothing.
    LoadResult r = f.assets().LoadTexts({
        {"a.json", R"({"type": "TestClip", "length": 1, "then": "@TestClip/b"})"},
        {"b.json", R"({"type": "TestClip", "length": 2, "then": "@TestClip/c"})"},
        {"c.json", R"({"type": "TestClip", "length": 3, "then": "@TestClip/a"})"},
        {"bad.json", R"({"type": "TestClip"})"},
    });
    EXPECT_TRUE(r.ok);
    auto a = f.assets().Get<TestClip>("TestClip", "a");
    ASSERT_TRUE(a);
    ASSERT_TRUE(a->then && a->then->then);
    EXPECT_FLOAT_EQ(a->then->then->length, 3);
    EXPECT_EQ(a->then->then->then, nullptr) << "the cycle is cut where it closes";
    EXPECT_TRUE(r.HasWarning("c.json: TestClip/c: @TestClip/a refers back"));
    EXPECT_TRUE(r.HasWarning("bad.json: TestClip/bad: a clip needs a length"));
    EXPECT_FALSE(f.assets().Contains("TestClip", "bad"));
}

TEST(AssetLoaderTest, MissingFolderIsAnError) {
    SceneFixture f;
    // A folder that does not exist must fail the load, so that it cannot be mistaken for one that
    // is merely empty.
    LoadResult r = f.assets().LoadFolder(BARNHOLD_TEST_DATA_DIR "/assets/no-such-folder");
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.HasError("no such folder"));
}

}  // namespace
}  // namespace bh
