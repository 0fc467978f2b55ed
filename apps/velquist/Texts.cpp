// The shared dialog words in the eight languages.
#include "Texts.h"

namespace velquist::texts {

// English, Dutch, German, French, Spanish, Italian, Danish, Swedish.
const LangText kButtonCaptions[11] = {
    {"&Yes", "&Ja", "&Ja", "&Oui", "&Sí", "&Sì", "&Ja", "&Ja"},
    {"&No", "&Nee", "&Nein", "&Non", "&No", "&No", "&Nej", "&Nej"},
    {"OK", "OK", "OK", "OK", "Aceptar", "OK", "OK", "OK"},
    {"Cancel", "Annuleren", "Abbrechen", "Annuler", "Cancelar", "Annulla", "Annuller", "Avbryt"},
    {"&Abort", "&Afbreken", "&Abbrechen", "&Abandonner", "&Anular", "&Interrompi", "&Afbryd", "&Avbryt"},
    {"&Retry", "&Opnieuw", "&Wiederholen", "&Réessayer", "&Reintentar", "&Riprova", "&Prøv igen", "&Försök igen"},
    {"&Ignore", "&Negeren", "&Ignorieren", "&Ignorer", "&Omitir", "&Ignora", "&Ignorer", "&Ignorera"},
    {"&All", "&Alle", "&Alle", "&Tous", "&Todos", "&Tutti", "&Alle", "&Alla"},
    {"N&o to All", "N&ee op alles", "N&ein für alle", "N&on à tout", "N&o a todo", "N&o a tutti", "N&ej til alle",
     "N&ej till alla"},
    {"Yes to &All", "Ja op &alles", "Ja für &alle", "Oui à &tout", "Sí a &todo", "Sì a &tutti", "Ja til &alle",
     "Ja till &alla"},
    {"&Help", "&Help", "&Hilfe", "&Aide", "&Ayuda", "&Guida", "&Hjælp", "&Hjälp"},
};

// The row is the dialog type in the order warning, error, information, confirmation, and the
// column is the language in the same order as in kButtonCaptions, so kDialogCaptions[1][2] is
// "Fehler". Reordering rows or columns puts the wrong word on a dialog without any compile error.
// Captions carry no "&", since that marks the access key of a button. A namespace-scope const is
// private to its source file by default; the extern declaration in Texts.h is what lets other
// files link to this table.
const LangText kDialogCaptions[4] = {
    {"Warning", "Waarschuwing", "Warnung", "Avertissement", "Advertencia", "Avviso", "Advarsel", "Varning"},
    {"Error", "Fout", "Fehler", "Erreur", "Error", "Errore", "Fejl", "Fel"},
    {"Information", "Informatie", "Information", "Information", "Información", "Informazione", "Information",
     "Information"},
    {"Confirm", "Bevestiging", "Bestätigen", "Confirmation", "Confirmar", "Conferma", "Bekræft", "Bekräfta"},
};

} // namespace velquist::texts
