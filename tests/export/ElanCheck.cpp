// The structure ELAN's schema and ELAN itself ask of an EAF 3.0 document, checked on parsed XML.
#include "ElanCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>

namespace tavlo::test {

namespace {

// Repeated values collapse into one, and a child without the attribute adds an empty string.
std::set<std::string> Values(const XmlElement& parent, const std::string& child,
                             const std::string& key) {
    std::set<std::string> values;
    for (const XmlElement* e : parent.All(child)) {
        values.insert(e->Attr(key));
    }
    return values;
}

// The whole id must match and the number has no leading zero: "ts12" passes, "ts0" and "ts012" do
// not. The prefix goes into the pattern as it is, so it must not hold regex characters.
bool IsNumberedId(const std::string& id, const std::string& prefix) {
    return std::regex_match(id, std::regex(prefix + "[1-9][0-9]*"));
}

// Returns void because the ASSERT macros need that; results go out through the parameters. EXPECT
// failures let the check go on, while ASSERT guards places where the next line would index or look
// up something absent.
void CheckDocumentInto(const XmlElement& root, Tiers& tiers, std::vector<std::string>* tierOrder) {
    EXPECT_EQ(root.name, "ANNOTATION_DOCUMENT");
    EXPECT_EQ(root.Attr("FORMAT"), "3.0");
    EXPECT_EQ(root.Attr("VERSION"), "3.0");
    EXPECT_EQ(root.Attr("xsi:noNamespaceSchemaLocation"),
              "http://www.mpi.nl/tools/elan/EAFv3.0.xsd");
    EXPECT_TRUE(root.Has("AUTHOR"));
    // The time zone is required: a time ending in "Z" or "+01:00" passes, one ending at the
    // seconds does not.
    EXPECT_TRUE(std::regex_match(root.Attr("DATE"),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))")))
        << root.Attr("DATE");

    const std::vector<std::string> schemaOrder = {
        "LICENSE",     "HEADER",          "TIME_ORDER",
        "TIER",        "LINGUISTIC_TYPE", "LOCALE",
        "LANGUAGE",    "CONSTRAINT",      "CONTROLLED_VOCABULARY",
        "LEXICON_REF", "EXTERNAL_REF"};
    // Rank is the list position of the child before. Equal ranks pass, so elements may repeat, but
    // a TIME_ORDER (2) after a TIER (3) fails. An unknown name ranks past the end, at 11, so known
    // children after it are reported too.
    std::size_t rank = 0;
    for (const XmlElement& child : root.children) {
        const auto at = std::find(schemaOrder.begin(), schemaOrder.end(), child.name);
        EXPECT_NE(at, schemaOrder.end()) << child.name;
        EXPECT_GE(std::size_t(at - schemaOrder.begin()), rank) << child.name << " out of order";
        rank = std::size_t(at - schemaOrder.begin());
    }
    EXPECT_EQ(root.All("HEADER").size(), 1u);
    EXPECT_EQ(root.All("TIME_ORDER").size(), 1u);
    // The EXPECTs above do not stop the function, so leave here before the [0] lookups below.
    if (root.All("HEADER").size() != 1 || root.All("TIME_ORDER").size() != 1) {
        return;
    }
    const XmlElement& header = *root.All("HEADER")[0];
    EXPECT_EQ(header.Attr("TIME_UNITS"), "milliseconds");
    // MEDIA_DESCRIPTOR*, LINKED_FILE_DESCRIPTOR*, PROPERTY*, in that order; a media
    // descriptor names its file by URL and its MIME type.
    const std::vector<std::string> headerOrder = {"MEDIA_DESCRIPTOR", "LINKED_FILE_DESCRIPTOR",
                                                  "PROPERTY"};
    std::size_t headerRank = 0;
    for (const XmlElement& child : header.children) {
        const auto at = std::find(headerOrder.begin(), headerOrder.end(), child.name);
        EXPECT_NE(at, headerOrder.end()) << child.name;
        EXPECT_GE(std::size_t(at - headerOrder.begin()), headerRank) << child.name << " out of order";
        headerRank = std::size_t(at - headerOrder.begin());
        if (child.name == "MEDIA_DESCRIPTOR") {
            EXPECT_FALSE(child.Attr("MEDIA_URL").empty());
            EXPECT_FALSE(child.Attr("MIME_TYPE").empty());
        }
    }

    std::set<std::string> ids;  // xsd:ID values share one space
    std::map<std::string, std::int64_t> slotTime;
    // Starts below zero so that a first slot at 0 passes. Equal neighbours pass too: 40, 40, 80 is
    // in order, 80, 40 is not.
    std::int64_t previous = -1;
    for (const XmlElement* slot : root.All("TIME_ORDER")[0]->All("TIME_SLOT")) {
        const std::string id = slot->Attr("TIME_SLOT_ID");
        EXPECT_TRUE(IsNumberedId(id, "ts")) << id;
        EXPECT_TRUE(ids.insert(id).second) << "duplicate id " << id;
        const std::int64_t time = std::stoll(slot->Attr("TIME_VALUE"));
        EXPECT_GE(time, previous) << "time order not sorted at " << id;
        previous = time;
        slotTime[id] = time;
    }

    // Languages and constraints are gathered up front because the schema order puts linguistic
    // types before both, so references point forward in the document.
    const std::set<std::string> languages = Values(root, "LANGUAGE", "LANG_ID");
    const std::set<std::string> constraints = Values(root, "CONSTRAINT", "STEREOTYPE");
    std::map<std::string, std::set<std::string>> vocabularies;  // CV_ID -> CVE_IDs
    for (const XmlElement* cv : root.All("CONTROLLED_VOCABULARY")) {
        // The lookup creates the vocabulary even if it has no entries, so a type that refers to an
        // empty one still finds it.
        std::set<std::string>& entries = vocabularies[cv->Attr("CV_ID")];
        for (const XmlElement* description : cv->All("DESCRIPTION")) {
            EXPECT_EQ(languages.count(description->Attr("LANG_REF")), 1u);
        }
        for (const XmlElement* entry : cv->All("CV_ENTRY_ML")) {
            EXPECT_TRUE(entries.insert(entry->Attr("CVE_ID")).second);
            ASSERT_EQ(entry->All("CVE_VALUE").size(), 1u);
            EXPECT_EQ(languages.count(entry->All("CVE_VALUE")[0]->Attr("LANG_REF")), 1u);
        }
    }
    // The pointers lead into root's own children, so they hold as long as the parsed tree is left
    // unchanged.
    std::map<std::string, const XmlElement*> types;
    for (const XmlElement* type : root.All("LINGUISTIC_TYPE")) {
        types[type->Attr("LINGUISTIC_TYPE_ID")] = type;
        if (type->Has("CONSTRAINTS")) {
            EXPECT_EQ(constraints.count(type->Attr("CONSTRAINTS")), 1u);
        }
        if (type->Has("CONTROLLED_VOCABULARY_REF")) {
            EXPECT_EQ(vocabularies.count(type->Attr("CONTROLLED_VOCABULARY_REF")), 1u);
        }
    }

    // Tiers is filled during this loop and so holds just the tiers already passed. That is what
    // makes the duplicate check and the parent-comes-first check work.
    for (const XmlElement* tier : root.All("TIER")) {
        const std::string id = tier->Attr("TIER_ID");
        EXPECT_EQ(tiers.count(id), 0u) << "duplicate tier " << id;
        if (tierOrder != nullptr) {
            tierOrder->push_back(id);
        }
        const auto type = types.find(tier->Attr("LINGUISTIC_TYPE_REF"));
        EXPECT_NE(type, types.end()) << "tier " << id << " names no type";
        const bool included =
            type != types.end() && type->second->Attr("CONSTRAINTS") == "Included_In";
        // Tested in both directions: an Included_In tier needs a parent, and a tier of any other
        // type must not name one.
        EXPECT_EQ(included, tier->Has("PARENT_REF")) << id;
        if (tier->Has("PARENT_REF")) {
            EXPECT_EQ(tiers.count(tier->Attr("PARENT_REF")), 1u) << id << ": parent not before";
        }
        // Stays empty when the type has no vocabulary, so any CVE_REF in such a tier fails below.
        std::set<std::string> entries;
        if (type != types.end() && type->second->Has("CONTROLLED_VOCABULARY_REF")) {
            entries = vocabularies[type->second->Attr("CONTROLLED_VOCABULARY_REF")];
        }

        // Creates the entry even for a tier without annotations, so it appears in the result and
        // can be found as a parent. The reference stays valid when the map grows.
        std::vector<Span>& spans = tiers[id];
        for (const XmlElement* annotation : tier->All("ANNOTATION")) {
            ASSERT_EQ(annotation->children.size(), 1u);
            const XmlElement& a = annotation->children[0];
            EXPECT_EQ(a.name, "ALIGNABLE_ANNOTATION");
            const std::string aid = a.Attr("ANNOTATION_ID");
            EXPECT_TRUE(IsNumberedId(aid, "a")) << aid;
            EXPECT_TRUE(ids.insert(aid).second) << "duplicate id " << aid;
            // These must be fatal: the lookups in slotTime below would otherwise insert the
            // unknown slot at time 0 and also upset the count at the end.
            ASSERT_EQ(slotTime.count(a.Attr("TIME_SLOT_REF1")), 1u) << aid;
            ASSERT_EQ(slotTime.count(a.Attr("TIME_SLOT_REF2")), 1u) << aid;
            if (a.Has("CVE_REF")) {
                EXPECT_EQ(entries.count(a.Attr("CVE_REF")), 1u) << aid;
            }
            ASSERT_EQ(a.All("ANNOTATION_VALUE").size(), 1u);
            Span span{slotTime[a.Attr("TIME_SLOT_REF1")], slotTime[a.Attr("TIME_SLOT_REF2")],
                      a.All("ANNOTATION_VALUE")[0]->text, a.Attr("CVE_REF")};
            EXPECT_LT(span.begin, span.end) << aid << " has no length";
            if (included) {
                const std::vector<Span>& parents = tiers[tier->Attr("PARENT_REF")];
                // Both ends may touch the parent's: inside 100 to 500, a span of 100 to 500 passes
                // and 400 to 600 fails. One parent annotation must hold it all; two adjoining ones
                // do not add up.
                EXPECT_TRUE(std::any_of(
                    parents.begin(), parents.end(),
                    [&](const Span& p) { return p.begin <= span.begin && span.end <= p.end; }))
                    << aid << " [" << span.begin << ", " << span.end << "] outside its parent";
            }
            spans.push_back(span);
        }
    }
    // Stays 0 if the property is absent, which fits a document without annotations.
    std::size_t lastUsed = 0;
    for (const XmlElement* property : header.All("PROPERTY")) {
        if (property->Attr("NAME") == "lastUsedAnnotationId") {
            lastUsed = std::stoul(property->text);
        }
    }
    // ids holds slots and annotations together, so the difference is the number of annotations: 6
    // ids with 4 slots expect a last used id of 2.
    EXPECT_EQ(lastUsed, ids.size() - slotTime.size());
}

}  // namespace

// After a fatal failure the result holds just the tiers read so far. Ids are appended to tierOrder
// without clearing it, and a null pointer skips them.
Tiers CheckDocument(const XmlElement& root, std::vector<std::string>* tierOrder) {
    Tiers tiers;
    CheckDocumentInto(root, tiers, tierOrder);
    return tiers;
}


}  // namespace tavlo::test
