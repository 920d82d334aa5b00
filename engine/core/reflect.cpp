/*
 * Keeps the table of component types by name and answers lookups over a type and its bases. Types
 * arrive through types::Add(), during static initialisation when WT_REGISTER is used, and are held
 * as pointers, so a TypeInfo has to outlive the table. Searches go from the derived type up the
 * base links and stop at the first match, whereas AllFields() lists from the root down.
 */
#include "engine/core/reflect.h"

#include <map>

namespace wt {

namespace {
std::map<std::string, const TypeInfo*, std::less<>>& Registry() {
    // Built on first use, because registrations run from static initialisers of other files in no
    // fixed order. std::less<> lets find() take a string_view without building a string.
    static std::map<std::string, const TypeInfo*, std::less<>> r;
    return r;
}
}  // namespace

namespace types {
const TypeInfo* Find(std::string_view name) {
    auto& r = Registry();
    auto it = r.find(name);
    return it == r.end() ? nullptr : it->second;
}
std::vector<const TypeInfo*> All() {
    std::vector<const TypeInfo*> out;
    for (auto& [k, v] : Registry()) out.push_back(v);
    return out;
}
void Add(const TypeInfo* t) { Registry()[t->name] = t; }
}  // namespace types

const FieldInfo* RecordInfo::Find(std::string_view n) const {
    for (auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

bool TypeInfo::IsA(const TypeInfo& other) const {
    // Compares addresses, not names, and a type counts as its own kind.
    for (const TypeInfo* t = this; t; t = t->base)
        if (t == &other) return true;
    return false;
}

const FieldInfo* TypeInfo::FindField(std::string_view n) const {
    for (const TypeInfo* t = this; t; t = t->base)
        for (auto& f : t->fields)
            if (f.name == n) return &f;
    return nullptr;
}

const OpInfo* TypeInfo::FindOp(std::string_view n) const {
    for (const TypeInfo* t = this; t; t = t->base)
        for (auto& o : t->ops)
            if (o.name == n) return &o;
    return nullptr;
}

const RoutineInfo* TypeInfo::FindRoutine(std::string_view n) const {
    for (const TypeInfo* t = this; t; t = t->base)
        for (auto& o : t->routines)
            if (o.name == n) return &o;
    return nullptr;
}

const MessageInfo* TypeInfo::FindMessage(std::string_view n) const {
    for (const TypeInfo* t = this; t; t = t->base)
        for (auto& o : t->messages)
            if (o.name == n) return &o;
    return nullptr;
}

std::vector<const FieldInfo*> TypeInfo::AllFields() const {
    std::vector<const TypeInfo*> chain;
    for (const TypeInfo* t = this; t; t = t->base) chain.push_back(t);
    std::vector<const FieldInfo*> out;
    // The chain was gathered derived first, so walking it backwards gives Component, Behaviour,
    // Spinner for the header's example. A field name declared at two levels is listed twice, while
    // FindField() returns the derived one.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        for (auto& f : (*it)->fields) out.push_back(&f);
    return out;
}

const TypeInfo& Component::StaticType() {
    static TypeInfo info = [] {
        TypeInfo i;
        i.name = "Component";
        return i;
    }();
    return info;
}

const TypeInfo& Behaviour::StaticType() {
    static TypeInfo info = [] {
        TypeInfo i;
        i.name = "Behaviour";
        i.base = &Component::StaticType();
        return i;
    }();
    return info;
}

}  // namespace wt
