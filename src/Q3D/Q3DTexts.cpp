// The root's localized texts. Language order: English, Dutch, German, French, Spanish, Italian,
// Danish, Swedish; an empty entry falls back to English.
#include "Q3D/Q3DTexts.h"

#include <iterator>

// Constant message tables, one entry per language, plus a lookup that turns a requirement id into
// its phrase. An entry's position selects its language, so translations can't be reordered and the
// empty strings have to stay as placeholders. The phrases in kRequirements are not messages of
// their own: Q3DRequirementText hands one out, and it fills the %s of kQ3DTextNoSupportFor. The
// tables hold no mutable state, so the returned pointers stay valid as long as the program runs.
const LangText kQ3DTextNoDirectX = {{
    u"The installed version of DirectX does not match the required version.",
    u"De ge\u00efnstalleerde versie van DirectX komt niet overeen met de benodigde versie.",
    u"Die installierte Version von DirectX entspricht nicht der ben\u00f6tigten Version.",
    u"La version de DirectX install\u00e9 de correspond pas \u00e0 la version requise.",
    u"",
    u"La versione installata di DirectX non \u00e8 compatibile con la versione richiesta.",
    u"",
    u"",
}};

// For the case of no DirectX 9 adapter at all; kQ3DTextNoneSuitable covers adapters that are
// unsuitable.
const LangText kQ3DTextNoAdapter = {{
    u"No graphics adapter was found that supports DirectX 9.",
    u"Er is geen grafische kaart gevonden die DirectX 9 ondersteunt.",
    u"Es ist keine Grafikkarte verf\u00fcgbar die DirectX 9 unterst\u00fctzt.",
    u"Aucune carte graphique supportant DirectX 9 n'a \u00e9t\u00e9 trouv\u00e9.",
    u"",
    u"Non \u00e8 stata trovata una carta grafica che supporti DirectX 9.",
    u"",
    u"",
}};

const LangText kQ3DTextNoneSuitable = {{
    u"No suitable DirectX 9 graphics adapter was found.",
    u"Er is geen geschikte DirectX 9 grafische kaart gevonden.",
    u"Es ist keine geeignete DirectX 9 Grafikkarte verf\u00fcgbar.",
    u"Aucune carte graphique DirectX 9 adapt\u00e9 n'a \u00e9t\u00e9 trouv\u00e9.",
    u"",
    u"Non \u00e8 stata trovata una carta grafica adatta.",
    u"",
    u"",
}};

// Ends in a colon in each translation because a list of adapters is meant to follow it.
const LangText kQ3DTextListHeader = {{
    u"The following DirectX 9 graphics adapters were found:",
    u"De volgende DirectX 9 grafische kaarten zijn gevonden:",
    u"Die volgende DirectX 9 Grafikkarten sind verf\u00fcgbar:",
    u"Les cartes graphiques DirectX 9 suivante ont \u00e9t\u00e9 trouv\u00e9s:",
    u"",
    u"Le seguenti carte grafiche sono state trovate:",
    u"",
    u"",
}};

// Each filled entry holds exactly one %s, and its place depends on the language: Italian starts
// with it, the others end with it. The phrase therefore has to be formatted in and can't simply be
// appended. With id 6, English gives "no support for shader model 3" and Italian "Modello Shader 3
// non è supportato".
const LangText kQ3DTextNoSupportFor = {{
    u"no support for %s",
    u"geen ondersteuning voor %s",
    u"Keine Unterst\u00fctzung f\u00fcr %s",
    u"pas de support pour %s",
    u"",
    u"%s non \u00e8 supportato",
    u"",
    u"",
}};

const LangText kQ3DTextNoWindowed = {{
    u"The graphics adapter supports no windowed mode.",
    u"De grafische kaart ondersteunt geen windowed mode.",
    u"Die Grafikkarte unterst\u00fctzt keinen Fenstermodus.",
    u"La carte graphique ne supporte aucun mode fen\u00eatr\u00e9.",
    u"",
    u"La corrente carta grafica non supporta la modalit\u00e0 a finestre.",
    u"",
    u"",
}};

const LangText kQ3DTextNoFullscreen = {{
    u"The graphics adapter supports no fullscreen mode.",
    u"De grafische kaart ondersteunt geen fullscreen mode.",
    u"Die Grafikkarte unterst\u00fctzt keinen Vollbildmodus.",
    u"La carte graphique ne supporte pas le mode plein \u00e9cran.",
    u"",
    u"La corrente carta grafica non supporta la modalit\u00e0 a schermo intero.",
    u"",
    u"",
}};

// Only English and Dutch are filled in here, so German, French and Italian users see the English
// sentence too, unlike with the other messages.
const LangText kQ3DTextNoSeparateAlpha = {{
    u"The graphics adapter supports no separate alpha blending.",
    u"De grafische kaart ondersteunt geen 'separate alpha blending'.",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"",
}};

namespace {

// Ordered by requirement id, with id 1 at index 0. Ids 1 to 4 all ask for vertex shader 1.1 and
// step the pixel shader from 1.1 to 1.4; id 5 asks for 2.0 of both, and id 6 for shader model 3.
// The phrases have no full stop because they are placed inside another sentence.
const LangText kRequirements[] = {
    {{u"vertex shader version 1.1, pixel shader version 1.1", u"vertex shader versie 1.1, pixel shader versie 1.1",
      u"Vertex Shader Version 1.1, Pixel Shader Version 1.1", u"vertex shader version 1.1, pixel shader version 1.1",
      u"", u"vertex shader versione 1.1, pixel shader versione 1.1", u"", u""}},
    {{u"vertex shader version 1.1, pixel shader version 1.2", u"vertex shader versie 1.1, pixel shader versie 1.2",
      u"Vertex Shader Version 1.1, Pixel Shader Version 1.2", u"vertex shader version 1.1, pixel shader version 1.2",
      u"", u"vertex shader versione 1.1, pixel shader versione 1.2", u"", u""}},
    {{u"vertex shader version 1.1, pixel shader version 1.3", u"vertex shader versie 1.1, pixel shader versie 1.3",
      u"Vertex Shader Version 1.1, Pixel Shader Version 1.3", u"vertex shader version 1.1, pixel shader version 1.3",
      u"", u"vertex shader versione 1.1, pixel shader versione 1.3", u"", u""}},
    {{u"vertex shader version 1.1 and pixel shader version 1.4", u"vertex shader versie 1.1 en pixel shader versie 1.4",
      u"Vertex Shader Version 1.1 und Pixel Shader Version 1.4",
      u"vertex shader version 1.1 and pixel shader version 1.4", u"",
      u"vertex shader versione 1.1 and pixel shader versione 1.4", u"", u""}},
    {{u"vertex shader version 2.0 and pixel shader version 2.0", u"vertex shader versie 2.0 en pixel shader versie 2.0",
      u"Vertex Shader Version 2.0 und Pixel Shader Version 2.0",
      u"vertex shader version 2.0 and pixel shader version 2.0", u"",
      u"vertex shader versione 2.0 and pixel shader versione 2.0", u"", u""}},
    {{u"shader model 3", u"shader model 3", u"Shader Model 3", u"shader model 3", u"", u"Modello Shader 3", u"", u""}},
};
// Ties the table to the literal 6 in Q3DRequirementText: adding or dropping a phrase stops the
// build here until the range check is adapted as well.
static_assert(std::size(kRequirements) == 6);

} // namespace

// The pointer refers to the static table, so the caller must not delete it.
const LangText* Q3DRequirementText(int32_t shaderModel) {
    // Rejects 0 and negative ids as well as those past the table, so the index below stays within
    // 0 to 5.
    if (shaderModel < 1 || shaderModel > 6)
        return nullptr;
    // Ids count from 1 and the array from 0: id 4 reads index 3, the pixel shader 1.4 phrase.
    return &kRequirements[shaderModel - 1];
}
