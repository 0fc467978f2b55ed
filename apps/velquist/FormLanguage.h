// The language dialog of the first start: one row with its flag per offered language.
#pragma once

#include "Engine.h"

#include <QDialog>
#include <QLocale>

class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace velquist {

// The language id for a Windows primary language (the low 10 bits of a language id); 0 when the
// program offers none for it.
int LanguageFromPrimaryLangId(uint32_t langId);
// The user's default language id as Windows numbers it, from the system locale.
uint32_t UserDefaultLangId(const QLocale& locale = QLocale::system());

class FormLanguage : public QDialog {
public:
    FormLanguage(IEngine& engine, uint32_t languages, int language, uint32_t userDefaultLangId);

    int selectedLanguage() const { return selected_; } // 0 none
    int hotLanguage() const { return hot_; }           // 0 none
    QListWidget* list() const { return list_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    // Selects the row of a language (0 or a language without a row clears the selection).
    void selectLanguage(int language);
    // As a double click on the row of `language` (0: on no row).
    void doubleClick(int language);
    // As the pointer moving over the row of `language` (0: over no row).
    void hover(int language);

    // The language callback's body: true and the chosen id when the user confirmed.
    static bool Run(IEngine& engine, uint32_t languages, int& language);

private:
    QListWidgetItem* RowOf(int language) const;
    void SelectionChanged();
    void SetButtonTexts();

    IEngine& engine_;
    QListWidget* list_;
    QPushButton* ok_;
    QPushButton* cancel_;
    int selected_ = 0;
    int hot_ = 0;
};

} // namespace velquist
