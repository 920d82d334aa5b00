// The game's indexed text tables: GameLocalization (up to four languages, kept in the
// "GameLocalization" resource beside the package's manager) and ComixLocalization (comic
// texts in English and Russian, resource "ComixLocalization"). Entries are addressed by their
// position in the list.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"

namespace game {

struct Cl {
    WT_RECORD(Cl)
    std::string cid;  // a name for authors; look-ups go by position
    std::string eng;
    std::string ru;
    std::string de;
    std::string ch;
};

struct CLStruct {
    WT_RECORD(CLStruct)
    std::string eng;
    std::string ru;
};

class GameLocalization : public wt::Behaviour {
    WT_COMPONENT(GameLocalization)
public:
    std::vector<Cl> clList;

    // Entry `aa` in the table's language (0 eng, 1 ru, 2 de, 3 ch; anything else ""). With no
    // live table, an instance of the resource is created first and becomes the live one.
    static std::string GetCL(int aa);
    // English, Russian and German of entry `aa` joined by line feeds. With no live table the
    // resource itself is read, without creating an instance (the language stays as it was).
    static std::string GetAll(int aa);

    // The live table and its language (tests, tools).
    static GameLocalization* live() { return cl.get().get(); }
    static int language() { return cgl.get(); }

    void Awake() override;

private:
    static const Cl* Entry(int aa);
    static inline wt::StaticField<wt::Ref<GameLocalization>> cl;
    static inline wt::StaticField<int> cgl{0};
    // The resource as read from disk, for GetAll; never put into the world.
    static inline wt::StaticField<std::shared_ptr<wt::GameObject>> resource_;
};

class ComixLocalization : public wt::Behaviour {
    WT_COMPONENT(ComixLocalization)
public:
    std::vector<CLStruct> clList;

    // Entry `aa` by the table's language: 1 ru, 0 eng, anything else "". With no live table
    // an instance of the resource is created first.
    static std::string GetCL(int aa);

    static ComixLocalization* live() { return cl.get().get(); }
    static int language() { return cgl.get(); }

    void Awake() override;

private:
    static inline wt::StaticField<wt::Ref<ComixLocalization>> cl;
    static inline wt::StaticField<int> cgl{0};
};

inline constexpr const char* kComixLocalizationResource = "ComixLocalization";

}  // namespace game
