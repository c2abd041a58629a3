// Checks of the German text catalogue: every message against its expected
// text, the plural and number rules, the lookup by locale and the table
// generator's refusal of broken lines.

#include "l10n/app_localization_catalogue.h"
#include "l10n/app_localizations_de.h"
#include "l10n/app_localizations_scope.h"
#include "support/temp_dir.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <set>

using namespace Qt::StringLiterals;

namespace {

// One expected text: rendering the key with the arguments must give exactly the expected string. A
// key may have several rows, which is how plural forms are covered: feedbackVotes has rows for 0,
// 1 and 2 and so shows "0 Stimmen", "1 Stimme" and "2 Stimmen". The order of the rows plays no
// part. A new message that is not plain needs at least one row, or EveryMessageBuildsItsText
// reports its key.
struct Golden {
    // The key as the catalogue spells it. It names the row in failure output and is copied into
    // the set of covered keys, so it must point to a real string and must not be null. A key the
    // catalogue does not know makes render throw.
    const char* key;
    // The arguments in the order of the message's parameters, all written as text, counts too.
    // Where a message has several, the values differ on purpose: licensePageVersion with A1 and B2
    // must give "A1 · Version B2", so swapped parameters would show at once. With the same value
    // twice the mistake would stay hidden.
    QStringList args;
    // The whole text, compared character by character. Leading blanks, line breaks and the kind of
    // quotation mark count as well: adminConsoleAiTokensSuffix starts with a blank because it is
    // appended to other text. A change of wording in the catalogue has to be repeated here.
    QString expected;
};

// Every message with parameters; plural messages with the counts 0, 1 and 2.
const Golden kGolden[] = {
    {"aboutWebsiteOpenError", {u"A1"_s}, u"Konnte die Website nicht öffnen: A1"_s},
    {"aboutVersionShort", {u"A1"_s}, u"vA1"_s},
    {"aboutVersionLong", {u"A1"_s}, u"Version A1"_s},
    {"aboutWebsiteFailed", {u"A1"_s}, u"Konnte A1 nicht öffnen."_s},
    {"licensePageVersion", {u"A1"_s, u"B2"_s}, u"A1 · Version B2"_s},
    {"accountDeleteConfirmHint", {u"A1"_s}, u"Zum Bestätigen A1 eingeben"_s},
    {"homeAboutVersion", {u"A1"_s}, u"Version A1"_s},
    {"homeOrderLoadFailed", {u"A1"_s}, u"Buch konnte nicht geladen werden: A1"_s},
    {"homeGuideStep", {u"3"_s, u"8"_s}, u"Schritt 3 von 8"_s},
    {"homeBookInfoTitle", {u"A1"_s}, u"Buchinfos · A1"_s},
    {"bookEditorScreenSceneCount", {u"3"_s}, u"3 Szenen"_s},
    {"bookPropsWordsLimit", {u"200"_s, u"?"_s}, u"200–? Wörter max."_s},
    {"accountDeleteFailed", {u"A1"_s}, u"Löschen fehlgeschlagen: A1"_s},
    {"accountSyncLastAt", {u"A1"_s, u"B2"_s}, u"Zuletzt synchronisiert: A1 B2"_s},
    {"adminConsoleAccountsSaved", {u"3"_s, u"A1"_s}, u"3 Konten gespeichert: A1"_s},
    {"adminConsoleAiTokensSuffix", {u"A1"_s}, u" · A1 KI-Tokens"_s},
    {"adminConsoleAuditTo", {u"A1"_s}, u"→ A1"_s},
    {"adminConsoleCsvSaved", {u"A1"_s}, u"CSV gespeichert: A1"_s},
    {"adminConsoleDateRowLabel", {u"A1"_s, u"B2"_s}, u"A1 – B2"_s},
    {"adminConsoleExportFailed", {u"A1"_s}, u"Export fehlgeschlagen: A1"_s},
    {"adminConsoleFlaggedAccounts", {u"0"_s}, u"0 auffällige Konten im Blick"_s},
    {"adminConsoleFlaggedAccounts", {u"1"_s}, u"1 auffälliges Konto im Blick"_s},
    {"adminConsoleFlaggedAccounts", {u"2"_s}, u"2 auffällige Konten im Blick"_s},
    {"adminConsoleHistoryTitle", {u"A1"_s}, u"Historie · A1"_s},
    {"adminConsoleLastActive", {u"A1"_s}, u"Zuletzt aktiv: A1"_s},
    {"adminConsoleNewUserFailed", {u"A1"_s}, u"Anlegen fehlgeschlagen: A1"_s},
    {"adminConsoleRateResult", {u"A1"_s, u"B2"_s}, u"1 USD = A1 B2"_s},
    {"adminConsoleRegistered", {u"A1"_s}, u"Registriert: A1"_s},
    {"adminConsoleUsageBlockLabelDetail", {u"A1"_s, u"B2"_s}, u"A1 · B2"_s},
    {"adminConsoleUsageDetail", {u"A1"_s, u"B2"_s, u"3"_s}, u"Ø A1/Tag · B2 in 3 T"_s},
    {"adminConsoleUsageSum60d", {u"3"_s, u"A1"_s}, u"Summe (letzte 60 Tage): 3 A1"_s},
    {"adminPrintConnectionFailed", {u"A1"_s}, u"Verbindung fehlgeschlagen: A1"_s},
    {"adminPrintLastChanged", {u"A1"_s}, u"zuletzt geändert A1"_s},
    {"adminPrintStatusLoadFailed", {u"A1"_s}, u"Status konnte nicht geladen werden: A1"_s},
    {"aiToolsAgeBeforeAfter", {u"A1"_s, u"B2"_s}, u"Vorher: A1 → jetzt: B2"_s},
    {"aiToolsBibleArchiveFilled", {u"3"_s}, u"3 Archiv-Beschreibung(en) aus der Bibel ergänzt."_s},
    {"aiToolsBibleContradictionsFound", {u"3"_s}, u"3 möglicher Widerspruch/Widersprüche gefunden."_s},
    {"aiToolsInstantMetrics", {u"A1"_s}, u"Sofort-Kennzahlen (offline, A1)"_s},
    {"aiToolsMetricWordsAbbrev", {u"3"_s}, u"3 W."_s},
    {"aiToolsSimplerWordDialogTitle", {u"A1"_s}, u"„A1\""_s},
    {"aiToolsSimplerWordSuggestion", {u"A1"_s}, u"Einfacher: „A1\""_s},
    {"aiToolsTargetAgeResult", {u"A1"_s, u"B2"_s, u"C3"_s}, u"Zielalter A1: B2C3"_s},
    {"aiToolsTitleApplied", {u"A1"_s}, u"Titel übernommen: „A1\"."_s},
    {"aiToolsWordReplaced", {u"A1"_s}, u"„A1\" ersetzt."_s},
    {"altTextDone", {u"3"_s}, u"3 Alt-Texte erstellt."_s},
    {"altTextRunning", {u"3"_s, u"12"_s}, u"Bild 3 von 12 …"_s},
    {"analysisFailed", {u"A1"_s}, u"Analyse fehlgeschlagen: A1"_s},
    {"anatomyAutoFixing", {u"0"_s}, u"0 anatomische Fehler gefunden – wird gezielt korrigiert …"_s},
    {"anatomyAutoFixing", {u"1"_s}, u"Ein anatomischer Fehler gefunden – wird gezielt korrigiert …"_s},
    {"anatomyAutoFixing", {u"2"_s}, u"2 anatomische Fehler gefunden – wird gezielt korrigiert …"_s},
    {"anatomyStillIssues", {u"A1"_s}, u"Nach der Korrektur noch auffällig: A1. Bitte prüfen oder das Bild neu erzeugen."_s},
    {"annotationBadgeTooltip", {u"3"_s}, u"3 offene Lektorat-Anmerkung(en)"_s},
    {"annotationHintText", {u"3"_s}, u"3 offene Lektorat-Anmerkung(en) in diesem Buch."_s},
    {"annotationListFilteredSuffix", {u"3"_s}, u" · 3 gefiltert"_s},
    {"annotationListSummary", {u"3"_s, u"12"_s}, u"3 offen · 12 gesamt"_s},
    {"annotationPlace", {u"A1"_s}, u"Stelle: „A1“"_s},
    {"annotationsHeader", {u"3"_s, u"12"_s}, u"Anmerkungen (3 offen / 12)"_s},
    {"assetsConvertTiffMessageMany", {u"3"_s}, u"3 Bilder liegen im TIF-Format vor. In PNG umgewandelt können sie angezeigt und exportiert werden. Als TIF werden sie unverändert gespeichert (später über das Kachelmenü umwandelbar)."_s},
    {"assetsCopyTitle", {u"A1"_s}, u"A1 (Kopie)"_s},
    {"assetsDeleteManyTitle", {u"3"_s}, u"3 Einträge löschen?"_s},
    {"assetsGroupForEntries", {u"3"_s}, u"Gruppe für 3 Einträge"_s},
    {"assetsScenesCreated", {u"3"_s}, u"3 Szene(n) aus Ablage angelegt."_s},
    {"assetTimelineDeleteQuestion", {u"3"_s}, u"Version v3 wird endgültig aus der Bildhistorie entfernt."_s},
    {"authorMgrDeleteConfirm", {u"A1"_s}, u"„A1\" wirklich löschen? Zugewiesene Bücher behalten den bereits übernommenen Namen und das Foto."_s},
    {"backDesignBlurbTooLongAi", {u"3"_s, u"12"_s}, u"3 Wörter – für Text im Bild zu lang: Die KI malt lange Texte oft fehlerhaft. Empfohlen: höchstens 12 Wörter."_s},
    {"backDesignBlurbTooLongPdf", {u"3"_s, u"12"_s}, u"3 Wörter – sehr lang: Die Schrift wird klein. Empfohlen: höchstens 12 Wörter."_s},
    {"backDesignBlurbWords", {u"3"_s}, u"3 Wörter – passt."_s},
    {"bookSetRestyleCostEstimate", {u"15"_s, u"0,20 $"_s}, u"ca. 15 Bilder (≈ 0,20 $ KI-Kosten)"_s},
    {"bookEditorAiImageCount", {u"3"_s, u"A1"_s}, u"3 KI-Bilder · A1"_s},
    {"bookEditorAiImageCountTooltip", {u"3"_s, u"12"_s, u"45"_s}, u"Entwurf: 3  ·  Standard: 12  ·  Druckqualität: 45"_s},
    {"bookEditorAltTextMessage", {u"3"_s}, u"3 Bild(er) werden vom Pummelwicht beschrieben (Alt-Text für Barrierefreiheit im EPUB). Das verursacht OpenAI-Kosten und kann einige Minuten dauern."_s},
    {"bookEditorAudiobookCreatedMessage", {u"3"_s, u"A1"_s, u"B2"_s, u"C3"_s}, u"3 Aufnahmen wurden zu einer Datei zusammengefügt: A1 (B2 MB).C3"_s},
    {"bookEditorAudiobookExportedMessage", {u"3"_s, u"A1"_s}, u"3 Aufnahme(n) wurden gespeichert. Sie liegen in unterschiedlichen Formaten vor (KI-Stimme als MP3, eigene Aufnahmen als WAV), deshalb konnte die App sie hier nicht zu einer Datei zusammenfügen. Am PC erledigt das das Skript \"hoerbuch_erstellen\" im Zielordner (ffmpeg nötig).\n\nA1"_s},
    {"bookEditorAudiobookExportFailed", {u"A1"_s}, u"Hörbuch-Export fehlgeschlagen: A1"_s},
    {"bookEditorAudiobookProgressTrack", {u"3"_s, u"12"_s}, u"Aufnahme 3 von 12 wird gelesen …"_s},
    {"bookEditorBatchProgress", {u"3"_s, u"12"_s, u"A1"_s}, u"Illustrationen werden gezeichnet … 3/12A1"_s},
    {"bookEditorBlankPages", {u"3"_s}, u"3 Leerseite(n)"_s},
    {"bookEditorBookInfoSummary", {u"3"_s, u"12"_s, u"A1"_s, u"45"_s}, u"3/12 illustriert · A1 · 45 Wörter"_s},
    {"bookEditorBookSaved", {u"A1"_s}, u"Buch gespeichert: A1"_s},
    {"bookEditorClipboardPasted", {u"A1"_s}, u"A1 aus Zwischenablage eingefügt."_s},
    {"bookEditorConvertJpgDone", {u"3"_s, u"A1"_s}, u"3 Bildversionen umgewandelt, A1 gespart."_s},
    {"bookEditorDeleteSceneMessage", {u"3"_s}, u"Szene 3 wird gelöscht. Du kannst das direkt wieder rückgängig machen."_s},
    {"bookEditorDeleteScenesMessage", {u"3"_s}, u"3 Szene(n) werden gelöscht. Das lässt sich nicht rückgängig machen."_s},
    {"bookEditorEpubSavedMessage", {u"A1"_s}, u"Die Datei wurde gespeichert:\nA1\n\nMöchtest du sie jetzt öffnen?"_s},
    {"bookEditorGenerateAllMissing", {u"3"_s}, u"Alle fehlenden Bilder erstellen (3)"_s},
    {"bookEditorGenerateImagesMessage", {u"3"_s}, u"Für 3 ausgewählte Szene(n) werden Illustrationen erzeugt. Das kann je nach Anzahl etwas dauern und verbraucht Guthaben."_s},
    {"bookEditorGenerateImageTitle", {u"A1"_s}, u"Bild generieren – A1"_s},
    {"bookEditorGenerateMissingMessage", {u"3"_s, u"A1"_s}, u"Für 3 Szene(n) ohne Bild wird je eine Illustration erzeugt (A1). Das verursacht OpenAI-Kosten und kann einige Minuten dauern. Du kannst jederzeit abbrechen."_s},
    {"bookEditorHiddenScenes", {u"3"_s}, u"3 ausgeblendet"_s},
    {"bookEditorImagesGenerated", {u"3"_s}, u"3 Bild(er) erzeugt."_s},
    {"bookEditorImageSizeSnack", {u"A1"_s}, u"Bilder dieses Buches: A1"_s},
    {"bookEditorImagesRecreated", {u"3"_s}, u"3 Bild(er) neu erzeugt."_s},
    {"bookEditorMatchesInTexts", {u"3"_s, u"12"_s}, u"3 Treffer in 12 Text(en):"_s},
    {"bookEditorNarratePages", {u"3"_s}, u"3 Seite(n) werden vertont. Das verursacht OpenAI-Kosten und kann einige Minuten dauern. Vorhandene Vertonungen/Aufnahmen werden ersetzt."_s},
    {"bookEditorNarrationNotSaved", {u"A1"_s}, u"Die Vertonung „A1“ konnte nicht gespeichert werden."_s},
    {"bookEditorRefFileMissing", {u"A1"_s}, u"Das Referenzbild „A1“ fehlt."_s},
    {"restyleSubjectCharacter", {u"A1"_s}, u"Figur: A1"_s},
    {"restyleSubjectPlace", {u"A1"_s}, u"Ort: A1"_s},
    {"restyleSubjectElement", {u"A1"_s}, u"Gegenstand: A1"_s},
    {"restylePage", {u"A1"_s}, u"Seite A1"_s},
    {"restylePageTitled", {u"4"_s, u"Im Wald"_s}, u"Seite 4: Im Wald"_s},
    {"restyleStyleRefNumbered", {u"3"_s}, u"Stil-Referenz 3"_s},
    {"restyleStyleRefOf", {u"1"_s, u"3"_s}, u"Stil-Referenz 1 von 3"_s},
    {"restyleStageEdit", {u"A1"_s}, u"wird in den neuen Stil übertragen (A1, Bild-KI) …"_s},
    {"restyleStageRedraw", {u"A1"_s}, u"wird neu gezeichnet (A1, Bild-KI) …"_s},
    {"restyleSummary", {u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s, u"7"_s, u"8"_s}, u"Referenzen 1/2, Stil-Ref. 3/4, Cover 5/6, Seiten 7/8"_s},
    {"bookEditorPagesLabelMax", {u"3"_s, u"12"_s}, u"3/12 Seiten"_s},
    {"bookEditorPagesPlusSpecial", {u"A1"_s, u"3"_s}, u"A1 + 3 Sonderseiten"_s},
    {"bookEditorPrintRenderConfirm", {u"3"_s, u"12"_s, u"45"_s, u"7"_s, u"A1"_s}, u"3 Bilder werden in Druckqualität neu berechnet (bereits druckfähig: 12, ohne Bild: 45).\n\nGeschätzte Dauer: etwa 7 Minuten. Kosten: ca. A1.\n\nDie bisherigen Bilder bleiben als Versionen erhalten."_s},
    {"bookEditorPrintRenderNothing", {u"3"_s}, u"Alle Bilder sind bereits in Druckqualität (3 geprüft). Nichts zu tun."_s},
    {"bookEditorProgressValue", {u"3"_s, u"12"_s, u"45"_s}, u"3/12 · 45 %"_s},
    {"bookEditorReplaceAll", {u"3"_s}, u"Alle 3 ersetzen"_s},
    {"bookEditorReplacementsDone", {u"3"_s}, u"3 Ersetzung(en) durchgeführt."_s},
    {"bookEditorRestyleMessage", {u"3"_s, u"A1"_s}, u"Für 3 Szene(n) wird je eine neue Illustration im Zeichenstil der Referenz erzeugt (A1). Die bisherigen Bilder bleiben in der Bildhistorie erhalten. Das verursacht OpenAI-Kosten und kann einige Minuten dauern."_s},
    {"bookEditorSavedAt", {u"A1"_s}, u"Gespeichert A1"_s},
    {"bookFrameStageSceneCount", {u"0"_s}, u"  (0 Szenen)"_s},
    {"bookEditorSceneDeleted", {u"3"_s}, u"Szene 3 gelöscht."_s},
    {"bookEditorSceneListFileSuffix", {u"A1"_s}, u"A1-Szenenliste"_s},
    {"bookEditorScenesDeleted", {u"3"_s}, u"3 Szene(n) gelöscht."_s},
    {"bookEditorScenesHidden", {u"3"_s}, u"3 Szene(n) ausgeblendet – nicht im Buchblock."_s},
    {"bookEditorScenesIllustrated", {u"3"_s, u"12"_s}, u"3/12 Szenen illustriert"_s},
    {"bookEditorScenesMarkedDone", {u"3"_s}, u"3 Szene(n) als erledigt markiert."_s},
    {"bookEditorScenesMarkedOpen", {u"3"_s}, u"3 Szene(n) als offen markiert."_s},
    {"bookEditorScenesShown", {u"3"_s}, u"3 Szene(n) wieder eingeblendet."_s},
    {"bookEditorSpecialPagesTooltip", {u"A1"_s}, u"Sonderseiten: A1"_s},
    {"bookEditorStatusSnack", {u"A1"_s}, u"Status: A1."_s},
    {"bookEditorStorageSize", {u"A1"_s}, u"A1 auf diesem Gerät"_s},
    {"bookEditorStylePrompt", {u"A1"_s}, u"Zeichenstil: A1"_s},
    {"bookEditorUpscaleProgress", {u"3"_s, u"12"_s, u"A1"_s}, u"Bilder werden hochgerechnet … 3/12A1"_s},
    {"bookEditorWordsWithTarget", {u"3"_s, u"X1"_s, u"…"_s}, u"3 Wörter (Ziel X1–…)"_s},
    {"bookPropsByAuthor", {u"A1"_s}, u"von A1"_s},
    {"bookPropsEpubliFits", {u"A1"_s}, u"Auch epubli druckt dieses Format genau so (A1)."_s},
    {"bookPropsEpubliNoFit", {u"A1"_s}, u"epubli bietet dieses Format nicht an. Nächstgelegenes epubli-Format: A1."_s},
    {"bookPropsFormatMismatchCover", {u"A1"_s, u"B2"_s, u"C3"_s}, u"Das Titelbild ist A1, das Seitenformat „B2“ ist C3: Das Cover wird im Druck beschnitten – Titelbild im Seitenformat neu erzeugen oder das Seitenformat anpassen."_s},
    {"bookPropsFormatMismatchImages", {u"A1"_s, u"B2"_s, u"C3"_s, u"D4"_s}, u"Seitenformat „A1“ (B2) passt nicht zum Bildformat „C3“ (D4): Die Bilder füllen die Seite nicht, randabfallende Seiten werden beschnitten."_s},
    {"bookPropsImageSizeInfo", {u"A1"_s}, u"Erzeugt Bilder mit A1 Pixeln. Größere Bilder kosten mehr und dauern länger."_s},
    {"bookPropsLuluFormatsFor", {u"A1"_s}, u"Passende Druckformate (Lulu): A1"_s},
    {"bookPropsLuluFormatsSet", {u"A1"_s}, u"Seitenformat A1 ist druckfertig für Lulu."_s},
    {"bookPropsPrintReadyFor", {u"A1"_s}, u"druckfertig für A1"_s},
    {"bookPropsSourceStoryPdfFile", {u"A1"_s}, u"A1-Geschichte"_s},
    {"bookVersionsDefaultLabel", {u"A1"_s}, u"Stand vom A1"_s},
    {"bookVersionsDeleteMessage", {u"A1"_s}, u"Der gespeicherte Stand „A1“ wird entfernt."_s},
    {"bookVersionsRestoredSnack", {u"A1"_s}, u"Wiederhergestellt als „A1“."_s},
    {"bookVersionsSubtitle", {u"A1"_s, u"3"_s}, u"A1 · 3 Szenen"_s},
    {"cameraCaptureFailed", {u"A1"_s}, u"Aufnahme fehlgeschlagen: A1"_s},
    {"cameraStartFailed", {u"A1"_s}, u"Kamera konnte nicht gestartet werden.\nA1"_s},
    {"cinemaFilmCreatedAt", {u"A1"_s}, u"Der Film wurde als film.mp4 erstellt in:\nA1"_s},
    {"cinemaFilmExportFailed", {u"A1"_s}, u"Film-Export fehlgeschlagen: A1"_s},
    {"cinemaFilmFramesSavedAt", {u"3"_s, u"A1"_s}, u"3 Bilder wurden gespeichert in:\nA1\n\nffmpeg wurde nicht gefunden. Mit der beiliegenden Anleitung (LIESMICH.txt) bzw. film_erstellen.bat erstellst du daraus ein Video."_s},
    {"cinemaFindLabel", {u"A1"_s}, u"🔍 Finde: A1"_s},
    {"cinemaPageSingle", {u"3"_s}, u"Seite 3"_s},
    {"cinemaPagesRange", {u"3"_s, u"12"_s}, u"Seiten 3–12"_s},
    {"cinemaTempoExample", {u"A1"_s, u"B2"_s}, u"Beispiel: kurze Seite (10 Wörter) A1 · lange Seite (60 Wörter) B2"_s},
    {"cleanupConfirmMessage", {u"A1"_s}, u"A1 werden endgültig gelöscht und auf dem Server freigegeben. Aktive Bilder und Referenzbilder bleiben erhalten."_s},
    {"cleanupConfirmTitle", {u"3"_s}, u"3 Bilder löschen?"_s},
    {"cleanupDoneSnack", {u"3"_s, u"A1"_s}, u"3 Bilder gelöscht · A1 freigegeben"_s},
    {"cleanupStatus", {u"3"_s, u"12"_s, u"A1"_s}, u"3 von 12 ausgewählt · A1"_s},
    {"cleanupTotalInBook", {u"A1"_s}, u"Bilder in diesem Buch: A1"_s},
    {"consistencyAlignDialogBody", {u"3"_s, u"A1"_s}, u"Das Bild von Szene 3 wird neu erzeugt, sodass „A1“ zur Referenz passt (Pose, Hintergrund und Stil bleiben erhalten). Das verbraucht eine KI-Bildgenerierung; das bisherige Bild bleibt als Version erhalten."_s},
    {"consistencyCostEstimate", {u"3"_s, u"A1"_s}, u"3 Szene(n) werden geprüft · voraussichtliche Kosten ca. A1 (Schätzung)"_s},
    {"consistencyMissingReference", {u"A1"_s}, u"Für „A1“ fehlt das Referenzbild."_s},
    {"consistencyProgress", {u"3"_s, u"12"_s}, u"Prüfe Bild 3 von 12 …"_s},
    {"consistencyScene", {u"4"_s}, u"Szene 4"_s},
    {"detectSubjCreateFailed", {u"2"_s, u"A1"_s}, u"Nach 2 angelegten Einträgen abgebrochen: A1"_s},
    {"consistencySceneNWithTitle", {u"3"_s, u"A1"_s}, u"Szene 3 · A1"_s},
    {"consistencySummaryConsistent", {u"A1"_s, u"3"_s}, u"„A1“ wirkt in allen 3 Bildern stimmig. 🎉"_s},
    {"consistencySummaryDeviations", {u"3"_s, u"12"_s, u"A1"_s}, u"3 von 12 Bildern mit „A1“ weichen ab."_s},
    {"consistencySummaryNotRecognised", {u"3"_s}, u"Die Figur wurde in keiner der 3 geprüften Illustrationen erkannt."_s},
    {"copySubjectsApplyCount", {u"3"_s}, u"Übernehmen (3)"_s},
    {"coverAspectCutHint", {u"3"_s}, u"Das Bild hat ein anderes Seitenverhältnis als die Seite – beim Druck werden etwa 3 % am Rand abgeschnitten."_s},
    {"coverDesignWrapHint", {u"A1"_s}, u"Rückseite · Buchrücken (ca. A1 mm) · Cover – so liegt der Umschlag beim Druckdienst."_s},
    {"coverTextCheckOk", {u"A1"_s}, u"Schrift stimmt: A1"_s},
    {"designerAddSpecialPage", {u"A1"_s}, u"(A1 hinzufügen)"_s},
    {"designerBlankPage", {u"3"_s}, u"Leerseite · Seite 3"_s},
    {"designerFilterNotice", {u"3"_s}, u"3 Seite(n) gefiltert. Zum Umsortieren bitte den Filter zurücksetzen."_s},
    {"designerFindGameActive", {u"A1"_s}, u"Wimmelspiel: „A1“"_s},
    {"designerMoveHint", {u"7"_s}, u"1–7"_s},
    {"designerIssuesSummary", {u"3"_s}, u"3 Seiten mit Hinweisen"_s},
    {"designerMissingCount", {u"3"_s}, u"3 ohne Bild"_s},
    {"designerPageNumberTitled", {u"3"_s, u"A1"_s}, u"Seite 3 · A1"_s},
    {"designerPagesCount", {u"3"_s}, u"3 Seiten"_s},
    {"designerReadTime", {u"A1"_s}, u"A1 Vorlesezeit"_s},
    {"designerTimeMinutes", {u"3"_s}, u"~3 Min."_s},
    {"designToolOff", {u"A1"_s}, u"A1: aus"_s},
    {"designToolOn", {u"A1"_s}, u"A1: an"_s},
    {"entitiesDialogEditTitle", {u"A1"_s}, u"A1 bearbeiten"_s},
    {"entitiesDialogNewTitle", {u"A1"_s}, u"Neuer Eintrag: A1"_s},
    {"exprestaApiRequiredParam", {u"A1"_s}, u"Pflichtparameter fehlt: A1"_s},
    {"exprestaCatalogLoadFailed", {u"A1"_s}, u"Katalog konnte nicht geladen werden:\nA1"_s},
    {"exprestaCourierHelperCountry", {u"A1"_s}, u"Versandarten, die nach A1 liefern"_s},
    {"exprestaSizeBook", {u"A1"_s}, u"Buchformat A1 (Sondergröße)"_s},
    {"exprestaSizeFits", {u"A1"_s}, u"Passt zum Buchformat (A1)."_s},
    {"exprestaSizeMismatch", {u"A1"_s, u"B2"_s}, u"Diese Größe (A1) passt nicht zum Buchformat (B2). Expresta druckt dann ein anderes Format als im Buch angelegt. Wähle eine passende Größe oder ändere das Seitenformat in den Bucheigenschaften."_s},
    {"feedbackComments", {u"0"_s}, u"Kommentare"_s},
    {"feedbackComments", {u"1"_s}, u"1 Kommentar"_s},
    {"feedbackComments", {u"2"_s}, u"2 Kommentare"_s},
    {"feedbackContextBook", {u"A1"_s}, u"Buch: A1"_s},
    {"feedbackContextScene", {u"3"_s, u"A1"_s}, u"Szene 3: A1"_s},
    {"feedbackDoneIn", {u"A1"_s}, u"Erledigt in A1"_s},
    {"feedbackDuplicateOf", {u"A1"_s}, u"Duplikat von: A1"_s},
    {"feedbackOs", {u"A1"_s}, u"System: A1"_s},
    {"feedbackVersion", {u"A1"_s, u"B2"_s}, u"Version A1 · B2"_s},
    {"feedbackVotes", {u"0"_s}, u"0 Stimmen"_s},
    {"feedbackVotes", {u"1"_s}, u"1 Stimme"_s},
    {"feedbackVotes", {u"2"_s}, u"2 Stimmen"_s},
    {"filmProgressElapsed", {u"A1"_s}, u"Bisher A1"_s},
    {"filmProgressRemaining", {u"A1"_s}, u"noch etwa A1"_s},
    {"filmStepPdfImages", {u"3"_s, u"12"_s}, u"Bild 3 von 12 wird vorbereitet"_s},
    {"filmStepPdfPages", {u"3"_s, u"12"_s}, u"Seite 3 von 12 wird gesetzt"_s},
    {"filmStepRasterPages", {u"3"_s, u"12"_s}, u"Bild 3 von 12"_s},
    {"homeContinueSubtitle", {u"A1"_s, u"3"_s, u"12"_s}, u"Zuletzt A1 · 3/12 illustriert"_s},
    {"homeDeleteBookMessage", {u"A1"_s}, u"„A1“ wird mit allen Szenen und Bildern unwiderruflich gelöscht."_s},
    {"homeDeleteSelectedTitle", {u"3"_s}, u"3 Bücher löschen?"_s},
    {"homeImagesCount", {u"3"_s, u"12"_s}, u"3/12 Bilder"_s},
    {"homeImported", {u"A1"_s}, u"„A1\" importiert."_s},
    {"homeImportFailed", {u"A1"_s}, u"Import fehlgeschlagen: A1"_s},
    {"homeMenuFeedbackNew", {u"3"_s}, u"3 neu"_s},
    {"homeSelectedCount", {u"3"_s}, u"3 ausgewählt"_s},
    {"homeStatAiImages", {u"3"_s, u"12"_s}, u"3 KI-Bilder in 12 Büchern"_s},
    {"homeStatBooks", {u"3"_s}, u"3 Bücher"_s},
    {"homeStatDone", {u"3"_s}, u"3 fertig"_s},
    {"homeStatPagesIllustrated", {u"3"_s, u"12"_s}, u"3/12 Seiten illustriert"_s},
    {"homeStoryGenerateFailed", {u"A1"_s}, u"Geschichte konnte nicht erzeugt werden: A1"_s},
    {"imageCopiedToClipboard", {u"Titelbild"_s}, u"Titelbild in Zwischenablage kopiert."_s},
    {"imgHoverStyleLine", {u"Aquarell"_s}, u"Stil: Aquarell"_s},
    {"imageSaveFailed", {u"kaputt"_s}, u"Speichern fehlgeschlagen: kaputt"_s},
    {"imageSaved", {u"held.png"_s}, u"Bild gespeichert: held.png"_s},
    {"imgAspectResulting", {u"A1"_s, u"B2"_s}, u"Ergibt das Verhältnis A1 (Breite ÷ Höhe = B2)"_s},
    {"imgEditPercent", {u"3"_s}, u"3 %"_s},
    {"imgEditRegionSavedCount", {u"3"_s}, u"3 Teilbilder gespeichert."_s},
    {"imgEditRegionSuffix", {u"A1"_s}, u"A1 – Ausschnitt"_s},
    {"imgTimelineAfter", {u"3"_s}, u"Nachher (v3)"_s},
    {"imgTimelineBefore", {u"3"_s}, u"Vorher (v3)"_s},
    {"imgTimelineConvertJpgDone", {u"A1"_s}, u"In JPG umgewandelt – A1 gespart"_s},
    {"imgTimelineDeleteQuestion", {u"3"_s}, u"Soll Version v3 vorher in die Ablage verschoben werden? Andernfalls wird sie endgültig aus der Bildhistorie entfernt."_s},
    {"imgTimelineIllustrationTitle", {u"A1"_s, u"3"_s}, u"Illustration A1 (v3)"_s},
    {"imgTimelineVersionTitle", {u"3"_s}, u"Bildversion v3"_s},
    {"imgUpscaleDone", {u"3"_s, u"12"_s}, u"Bild auf 3×12 px hochgerechnet (300 dpi)."_s},
    {"marketingPages", {u"3"_s}, u"3 Seiten"_s},
    {"pdfCoverBlockFormatHint", {u"3.0"_s}, u"Cover = Buchblock + 9 mm Überstand + 3.0 mm Beschnitt (Breite 1×, Höhe 2×)."_s},
    {"pdfPreviewBuildingCount", {u"3"_s}, u"PDF wird erstellt … 3 Seiten"_s},
    {"pdfPreviewLineHeightChip", {u"A1"_s}, u"Zeilenabstand ×A1"_s},
    {"pdfPreviewLowRes", {u"3"_s}, u"3 Bild(er) haben bei diesem Buchformat weniger als 150 DPI — für den Druck evtl. zu niedrig aufgelöst."_s},
    {"pdfPreviewMissingImages", {u"3"_s}, u"3 Szene(n) haben noch kein Bild und erscheinen als Platzhalter im PDF."_s},
    {"pdfPreviewPageOf", {u"3"_s, u"12"_s}, u"Seite 3 / 12"_s},
    {"pdfPreviewRenderingPage", {u"3"_s}, u"Seite 3 wird aufbereitet …"_s},
    {"pdfPreviewRenderingPageOf", {u"3"_s, u"12"_s}, u"Seite 3 von 12 …"_s},
    {"pdfPreviewUpscaleDone", {u"3"_s}, u"3 Bild(er) auf 300 dpi hochgerechnet."_s},
    {"pdfProgressCheck", {u"3"_s, u"12"_s}, u"Bildauflösung wird geprüft (3 von 12) …"_s},
    {"pdfProgressImages", {u"3"_s, u"12"_s}, u"Bilder werden vorbereitet (3 von 12) …"_s},
    {"pdfProgressPages", {u"3"_s, u"12"_s}, u"Seiten werden gesetzt (3 von 12) …"_s},
    {"pdfProgressTimes", {u"A1"_s, u"B2"_s, u"C3"_s}, u"A1 · vergangen B2 · noch ca. C3"_s},
    {"peechoLoadFailed", {u"A1"_s}, u"Die Peecho-Produkte konnten nicht geladen werden: A1"_s},
    {"peechoPages", {u"3"_s, u"12"_s}, u"3–12 Seiten"_s},
    {"peechoPriceFrom", {u"A1"_s, u"B2"_s}, u"ab A1 + B2 je Seite"_s},
    {"peechoTooManyPages", {u"3"_s}, u"Das Buch ist zu dick für dieses Produkt (höchstens 3 Seiten)."_s},
    {"podCancelConfirmMessage", {u"A1"_s}, u"Auftrag A1 wird beim Druckdienst storniert. Das ist nur möglich, solange die Produktion noch nicht begonnen hat – danach lehnt der Dienst die Stornierung ab."_s},
    {"podCancelDone", {u"A1"_s}, u"Auftrag A1 wurde storniert."_s},
    {"podCartRecordTitle", {u"A1"_s, u"3"_s}, u"A1 + 3 weitere"_s},
    {"podCopies", {u"0"_s}, u"0 Exemplare"_s},
    {"podCopies", {u"1"_s}, u"1 Exemplar"_s},
    {"podCopies", {u"2"_s}, u"2 Exemplare"_s},
    {"podEpubliCopied", {u"A1"_s}, u"„A1“ kopiert"_s},
    {"podEpubliDoneIntro", {u"A1"_s}, u"Gespeichert in:\nA1"_s},
    {"podEpubliDoneStatus", {u"A1"_s}, u"Fertig – gespeichert in:\nA1"_s},
    {"podEpubliFailed", {u"A1"_s}, u"Konnte die epubli-Druckdaten nicht erzeugen: A1"_s},
    {"podEpubliIntro", {u"A1"_s, u"B2"_s}, u"epubli hat keine automatische Bestell-Schnittstelle. Die App erzeugt druckfertige PDFs nach epubli-Vorgaben: den Innenteil mit A1 mm Beschnitt je Seite und den Umschlag als Gesamt-Cover mit B2 mm. Diese anschließend bei epubli hochladen und die Bestellung dort abschließen."_s},
    {"podEpubliReusedStatus", {u"A1"_s}, u"Vorhandene Druckdaten in:\nA1"_s},
    {"podEpubliReuseMessage", {u"A1"_s, u"B2"_s}, u"Für dieses Buch wurden am A1 bereits Druckdaten mit denselben Einstellungen gespeichert:\nB2\n\nSeitdem hat sich nichts geändert. Du kannst die vorhandenen Dateien direkt bei epubli hochladen."_s},
    {"podEpubliSheetFormatMissing", {u"A1"_s}, u"A1 – bietet epubli nicht an"_s},
    {"podEpubliSheetPagesPadded", {u"3"_s, u"12"_s}, u"3 (davon 12 Leerseiten am Ende)"_s},
    {"podEpubliTooManyPages", {u"3"_s, u"12"_s, u"A1"_s}, u"Das Buch hat 3 Seiten. epubli bindet als A1 höchstens 12 Seiten – bitte eine andere Bindung wählen."_s},
    {"podErrPhoneInvalid", {u"A1"_s, u"B2"_s}, u"Die Telefonnummer ist für A1 ungültig – bitte mit Vorwahl angeben (z. B. B2)."_s},
    {"podErrStateRequired", {u"A1"_s}, u"Für das Land A1 verlangt der Druckdienst einen gültigen Bundesland-/Regionscode (z. B. US: CA, IT: RM)."_s},
    {"podEtaDay", {u"A1"_s}, u"Voraussichtliche Ankunft am A1"_s},
    {"podEtaLine", {u"A1"_s, u"B2"_s}, u"Voraussichtliche Ankunft A1 bis B2"_s},
    {"podEtaShipped", {u"A1"_s, u"B2"_s}, u"Versandt · Ankunft voraussichtlich A1 bis B2"_s},
    {"podEtaShippedDay", {u"A1"_s}, u"Versandt · Ankunft voraussichtlich am A1"_s},
    {"podEtaShippedPast", {u"A1"_s, u"B2"_s}, u"Versandt · Ankunft war für A1 bis B2 angekündigt"_s},
    {"podEtaShippedPastDay", {u"A1"_s}, u"Versandt · Ankunft war für den A1 angekündigt"_s},
    {"podFormatEpubliList", {u"A1"_s}, u"epubli-Formate: A1"_s},
    {"podFormatFits", {u"A1"_s, u"B2"_s, u"C3"_s}, u"Das Buchformat (A1) entspricht dem B2-Format C3."_s},
    {"podFormatMismatchEpubli", {u"A1"_s, u"B2"_s}, u"Das Buchformat (A1) bietet epubli nicht an. Das nächstgelegene epubli-Format ist B2. Druckdateien in einem anderen Format lehnt epubli ab oder passt sie selbst an."_s},
    {"podFormatMismatchExpresta", {u"A1"_s, u"B2"_s}, u"Das Buchformat (A1) passt nicht zur gewählten Expresta-Größe (B2). Die Druckdateien entstehen im Buchformat – Expresta skaliert oder beschneidet sie auf die bestellte Größe. Größe im Produktcode (Regler-Symbol) anpassen oder das Buchformat umstellen."_s},
    {"podFormatMismatchLulu", {u"A1"_s, u"B2"_s}, u"Das Buchformat (A1) passt nicht zum gewählten Lulu-Format (B2). Beim Bestellen wird der Innenteil auf das Lulu-Format umgesetzt: Die Seiten werden neu angeordnet, randlose Bilder können am Rand beschnitten werden."_s},
    {"podFormatMismatchLuluAlt", {u"A1"_s, u"B2"_s}, u"Alternativ über „A1“ ein Lulu-Produkt im Format B2 wählen – das entspricht dem Buch."_s},
    {"podFormatMismatchPeecho", {u"A1"_s, u"B2"_s}, u"Das Buchformat (A1) passt nicht zum gewählten Peecho-Produkt (B2). Beim Bestellen werden die Seiten auf das Produktformat umgesetzt: Sie werden neu angeordnet, randlose Bilder können am Rand beschnitten werden."_s},
    {"podFormatSwitchBody", {u"A1"_s, u"B2"_s}, u"Das Seitenformat des Buchs wird von A1 auf B2 umgestellt.\n\nText und Bilder werden im neuen Format neu angeordnet, die Bilder selbst bleiben unverändert. Weicht die Form ab (z. B. quadratisch statt quer), können randlose Bilder am Rand beschnitten werden. Sieh dir die Seiten danach in der Innenteil-Vorschau an.\n\nDie Änderung lässt sich in den Bucheigenschaften unter „Seitenformat“ jederzeit zurücknehmen."_s},
    {"podFormatSwitched", {u"A1"_s}, u"Buchformat auf A1 umgestellt"_s},
    {"podFormatSwitchTo", {u"A1"_s}, u"Buchformat auf A1 umstellen"_s},
    {"podImportServerFailed", {u"A1"_s}, u"Abgleich fehlgeschlagen: A1"_s},
    {"podImportServerResult", {u"3"_s, u"12"_s}, u"Abgleich fertig: 3 neu, 12 aktualisiert."_s},
    {"podInfoTitle", {u"A1"_s}, u"Über A1"_s},
    {"podInteriorPages", {u"3"_s, u"12"_s, u"A1"_s}, u"Innenteil: 3 Seiten (gerade) · Mindestens 12 für A1."_s},
    {"podLogShowErrors", {u"0"_s}, u"Protokoll (0 Fehler)"_s},
    {"podLogShowErrors", {u"1"_s}, u"Protokoll (1 Fehler)"_s},
    {"podLogShowErrors", {u"2"_s}, u"Protokoll (2 Fehler)"_s},
    {"podLogSummaryErrors", {u"0"_s, u"0"_s}, u"0 Fehler, keine Warnungen – die Bestellung wurde nicht ausgelöst."_s},
    {"podLogSummaryErrors", {u"1"_s, u"1"_s}, u"1 Fehler, 1 Warnung – die Bestellung wurde nicht ausgelöst."_s},
    {"podLogSummaryErrors", {u"2"_s, u"2"_s}, u"2 Fehler, 2 Warnungen – die Bestellung wurde nicht ausgelöst."_s},
    {"podLogSummaryOk", {u"0"_s}, u"Keine Fehler, keine Warnungen."_s},
    {"podLogSummaryOk", {u"1"_s}, u"Keine Fehler, 1 Warnung."_s},
    {"podLogSummaryOk", {u"2"_s}, u"Keine Fehler, 2 Warnungen."_s},
    {"podLowResBody", {u"0"_s}, u"Für gestochen scharfen Druck empfiehlt die Druckerei 300 dpi. Bei 0 Bildern liegt die Auflösung darunter (ganzseitig gedruckt). Im Druck können diese Bilder leicht unscharf wirken."_s},
    {"podLowResBody", {u"1"_s}, u"Für gestochen scharfen Druck empfiehlt die Druckerei 300 dpi. Bei 1 Bild liegt die Auflösung darunter (ganzseitig gedruckt). Im Druck können diese Bilder leicht unscharf wirken."_s},
    {"podLowResBody", {u"2"_s}, u"Für gestochen scharfen Druck empfiehlt die Druckerei 300 dpi. Bei 2 Bildern liegt die Auflösung darunter (ganzseitig gedruckt). Im Druck können diese Bilder leicht unscharf wirken."_s},
    {"podLowResMore", {u"3"_s}, u"… und 3 weitere"_s},
    {"podOrderCreatedSnack", {u"A1"_s}, u"Druckauftrag A1 wurde erstellt."_s},
    {"podOrderCreatedStatus", {u"A1"_s, u"B2"_s}, u"Auftrag erstellt – Nr. A1 (B2)."_s},
    {"podOrderPaidLine", {u"A1"_s, u"B2"_s}, u"Bezahlt: A1 per PayPal · Zahlung B2"_s},
    {"podPageCountPadded", {u"3"_s, u"12"_s, u"45"_s, u"7"_s, u"9"_s}, u"Innenteil: 3 Seiten, gedruckt werden 12 – 45 Leerseite(n) am Ende ergänzt (Bindung verlangt mindestens 7 Seiten in 9er-Schritten)."_s},
    {"podPageCountPlain", {u"3"_s}, u"Innenteil: 3 Seiten – passt zur Bindung."_s},
    {"podPagesFormat", {u"3"_s, u"A1"_s}, u"Seiten (Innenteil): 3 · Format: A1 mm"_s},
    {"podOrdProductInfo", {u"A1"_s}, u"Bindung, Papier und Format stammen aus dem A1-Produktkatalog und werden über „Code zusammenstellen\" ausgewählt."_s},
    {"podPaidOrderFailedBody", {u"A1"_s, u"B2"_s}, u"A1\n\nDeine Zahlung über B2 ist eingegangen, aber noch keinem Auftrag zugeordnet. Du kannst es gleich noch einmal versuchen – dann wird diese Zahlung verwendet, ohne erneut zu bezahlen – oder dir das Geld über PayPal zurückzahlen lassen. Ohne Auswahl wird nach 24 Stunden automatisch erstattet."_s},
    {"podPaymentDescription", {u"A1"_s}, u"Buchdruck: A1"_s},
    {"podPaymentNotCompleted", {u"A1"_s}, u"Zahlung nicht abgeschlossen (Status: A1)."_s},
    {"podPaymentReused", {u"A1"_s}, u"Diese Bestellung ist bereits bezahlt (A1) – die Zahlung wird verwendet."_s},
    {"podPaypalWaiting", {u"A1"_s, u"B2"_s}, u"Bitte bezahle A1 B2 im PayPal-Fenster. Die App erkennt die Zahlung von selbst und bestellt dann weiter – hier musst du nichts mehr anklicken."_s},
    {"podPdfSaved", {u"A1"_s}, u"PDF gespeichert: A1"_s},
    {"podPeechoChosen", {u"A1"_s, u"B2"_s}, u"Gewählt: A1 · B2"_s},
    {"podPeechoTooManyPages", {u"3"_s, u"12"_s}, u"Das Buch hat mit Umschlag und Rückseite 3 Seiten, das gewählte Peecho-Produkt höchstens 12."_s},
    {"podPreflightBlockMessage", {u"0"_s}, u"0 Prüfungen mit Fehlern (z. B. zu geringe Bildauflösung oder fehlender Beschnitt). Ein Fehldruck kostet den vollen Preis. Trotzdem bestellen?"_s},
    {"podPreflightBlockMessage", {u"1"_s}, u"Eine Prüfung mit Fehlern (z. B. zu geringe Bildauflösung oder fehlender Beschnitt). Ein Fehldruck kostet den vollen Preis. Trotzdem bestellen?"_s},
    {"podPreflightBlockMessage", {u"2"_s}, u"2 Prüfungen mit Fehlern (z. B. zu geringe Bildauflösung oder fehlender Beschnitt). Ein Fehldruck kostet den vollen Preis. Trotzdem bestellen?"_s},
    {"podPreviewFailed", {u"A1"_s}, u"Vorschau fehlgeschlagen: A1"_s},
    {"podPriceTitle", {u"0"_s}, u"Preis (0 Exemplare)"_s},
    {"podPriceTitle", {u"1"_s}, u"Preis (1 Exemplar)"_s},
    {"podPriceTitle", {u"2"_s}, u"Preis (2 Exemplare)"_s},
    {"podProductionDue", {u"A1"_s, u"B2"_s}, u"Produktionsstart ca. A1 (in B2) – bis dahin stornierbar"_s},
    {"podProductionImminent", {u"A1"_s}, u"Wartezeit abgelaufen (A1) – Produktion startet in Kürze"_s},
    {"podProgressTimes", {u"A1"_s, u"B2"_s}, u"Verstrichen A1 · noch ca. B2"_s},
    {"podProgressTitle", {u"3"_s, u"12"_s}, u"Bestellung wird vorbereitet – Schritt 3 von 12"_s},
    {"podProofRowValue", {u"0"_s}, u"0 Exemplare zum Einkaufspreis"_s},
    {"podProofRowValue", {u"1"_s}, u"1 Exemplar zum Einkaufspreis"_s},
    {"podProofRowValue", {u"2"_s}, u"2 Exemplare zum Einkaufspreis"_s},
    {"podRefundFailed", {u"A1"_s}, u"Erstattung fehlgeschlagen: A1"_s},
    {"podReprintBanner", {u"A1"_s, u"B2"_s}, u"Auftrag A1 vom B2 wird mit den bei Lulu gespeicherten Druckdateien erneut gedruckt – ohne neue PDF-Erstellung, Upload und Dateiprüfung. Das Ergebnis ist identisch mit dem damaligen Druck, auch wenn das Buch inzwischen geändert wurde."_s},
    {"podReuseMessage", {u"A1"_s, u"B2"_s}, u"Das Buch ist seit Auftrag Nr. A1 vom B2 unverändert, und Lulu hat die damaligen Druckdateien noch. Die Bestellung kann damit sofort abgeschickt werden – ohne PDF-Erstellung, Upload und Dateiprüfung.\n\n„Neu erstellen“ baut alle Druckdateien trotzdem neu auf."_s},
    {"podSaveFailed", {u"A1"_s}, u"Speichern fehlgeschlagen: A1"_s},
    {"podStatusValidatingElapsed", {u"A1"_s, u"3"_s}, u"A1 (3 s – große Dateien brauchen bis zu einigen Minuten)"_s},
    {"podStreetConfirmMessage", {u"A1"_s, u"B2"_s}, u"„A1“ ist im Adressverzeichnis für B2 nicht verzeichnet. Ein Tippfehler in der Adresse führt meist zur Rücksendung des Pakets – bitte prüfen. Ist die Adresse richtig (z. B. eine neue Straße), kannst du trotzdem bestellen."_s},
    {"podStreetNotFound", {u"A1"_s}, u"Straße in A1 nicht gefunden – bitte Schreibweise und PLZ prüfen."_s},
    {"podValidateFilesOkMessage", {u"3"_s}, u"Innenteil mit 3 Seiten und Umschlag haben Lulus Dateiprüfung bestanden. Die Testdateien wurden wieder entfernt; beim Bestellen werden sie neu erzeugt (oder, wenn das Buch unverändert bleibt, aus einem früheren Auftrag wiederverwendet)."_s},
    {"podValidateFilesOkStatus", {u"3"_s}, u"Dateiprüfung bestanden – Innenteil 3 Seiten, Umschlag ok."_s},
    {"podWarnScenesNoImage", {u"0"_s}, u"0 Szenen ohne Bild werden als leere Flächen gedruckt."_s},
    {"podWarnScenesNoImage", {u"1"_s}, u"1 Szene ohne Bild wird als leere Fläche gedruckt."_s},
    {"podWarnScenesNoImage", {u"2"_s}, u"2 Szenen ohne Bild werden als leere Flächen gedruckt."_s},
    {"podWrapDims", {u"A1"_s, u"3"_s, u"12"_s}, u"Rücken: A1 mm · Gesamt: 3 × 12 mm (inkl. Beschnitt)"_s},
    {"presentGateLoadFailed", {u"A1"_s}, u"Buch konnte nicht geladen werden: A1"_s},
    {"promptDlgApprox", {u"A1"_s}, u"ca. A1"_s},
    {"promptDlgCostGeneric", {u"A1"_s}, u"Erzeugt 1 Bild über OpenAI (Format & Größe laut Bucheinstellungen) – A1."_s},
    {"promptDlgCostOneImage", {u"A1"_s, u"B2"_s, u"C3"_s}, u"Erzeugt 1 Bild · A1B2 – ca. C3."_s},
    {"promptDlgReferenceImages", {u"3"_s, u"12"_s}, u"Referenzbilder (3 von 12)"_s},
    {"promptDlgTemplateDeleted", {u"A1"_s}, u"Vorlage „A1“ gelöscht."_s},
    {"promptDlgTemplateSaved", {u"A1"_s}, u"Vorlage „A1“ gespeichert."_s},
    {"proofAppliedCount", {u"0"_s}, u"0 Korrekturen übernommen."_s},
    {"proofAppliedCount", {u"1"_s}, u"1 Korrektur übernommen."_s},
    {"proofAppliedCount", {u"2"_s}, u"2 Korrekturen übernommen."_s},
    {"proofApplyAllConfirm", {u"0"_s}, u"0 Korrekturen auf einmal übernehmen? Jede ersetzt die zitierte Stelle durch den Vorschlag des Pummelwichts."_s},
    {"proofApplyAllConfirm", {u"1"_s}, u"1 Korrektur auf einmal übernehmen? Sie ersetzt die zitierte Stelle durch den Vorschlag des Pummelwichts."_s},
    {"proofApplyAllConfirm", {u"2"_s}, u"2 Korrekturen auf einmal übernehmen? Jede ersetzt die zitierte Stelle durch den Vorschlag des Pummelwichts."_s},
    {"proofEstimatedCost", {u"A1"_s}, u"Voraussichtliche Kosten: ca. A1 (Schätzung)"_s},
    {"proofExportHeading", {u"A1"_s}, u"# Lektoratsprotokoll: A1"_s},
    {"proofReadingPage", {u"3"_s, u"12"_s}, u"Der Pummelwicht liest Seite 3 von 12 …"_s},
    {"proofSceneNoTitle", {u"3"_s, u"12"_s}, u"Szene 3 (12)"_s},
    {"proofSceneWithTitle", {u"3"_s, u"A1"_s, u"12"_s}, u"Szene 3 – A1 (12)"_s},
    {"proofStatusDismissed", {u"3"_s}, u" · 3 ignoriert"_s},
    {"proofStatusLine", {u"3"_s, u"12"_s, u"A1"_s}, u"3 offen · 12 erledigtA1"_s},
    {"publisherMgrShowOnBook", {u"A1"_s}, u"In A1 anzeigen"_s},
    {"remoteCtrlNextUp", {u"A1"_s}, u"Als Nächstes: A1"_s},
    {"sceneEditorError", {u"X1"_s}, u"Fehler: X1"_s},
    {"sceneEditorIllustrationAssetTitle", {u"A1"_s}, u"Illustration A1"_s},
    {"sceneEditorImageHistoryCount", {u"3"_s}, u"Bildhistorie (3)"_s},
    {"sceneEditorImageSaved", {u"A1"_s}, u"Bild gespeichert: A1"_s},
    {"sceneEditorSceneNumber", {u"3"_s}, u"Szene 3"_s},
    {"sceneEditorSceneOf", {u"3"_s, u"12"_s}, u"Szene 3 von 12"_s},
    {"sceneEditorSceneTitleProgress", {u"A1"_s, u"3"_s, u"12"_s}, u"A1 (3/12)"_s},
    {"sceneEditorSetPreviewHint", {u"A1"_s, u"B2"_s}, u"Nur Ansicht: Bilderset „A1“. Bearbeitet wird „B2“."_s},
    {"sceneEditorWordCountOther", {u"3"_s}, u"3 Wörter"_s},
    {"sceneEditorWordTarget", {u"A1"_s, u"B2"_s}, u" · Ziel A1–B2"_s},
    {"screenshotFailed", {u"A1"_s}, u"Screenshot fehlgeschlagen: A1"_s},
    {"screenshotSaved", {u"A1"_s}, u"Screenshot gespeichert: A1"_s},
    {"screenshotNoFolder", {u"A1"_s}, u"Der Ordner „A1“ existiert nicht."_s},
    {"screenshotWriteFailed", {u"A1"_s}, u"Die Datei „A1“ konnte nicht geschrieben werden."_s},
    {"seriesApplied", {u"A1"_s}, u"Reihen-Vorlage „A1“ übernommen (Cover und Rückseite) – mit „Speichern“ wird sie fürs Buch gespeichert."_s},
    {"settingsCloudAccountTitleWithDate", {u"A1"_s}, u"Cloud-Konto · zuletzt A1"_s},
    {"settingsCloudLastSyncedAt", {u"A1"_s}, u"Zuletzt synchronisiert um A1"_s},
    {"settingsCloudResetCodeSent", {u"A1"_s}, u"Falls ein Konto zu A1 existiert, ist der Code unterwegs. Bitte auch den Spam-Ordner prüfen."_s},
    {"settingsCloudSyncError", {u"A1"_s}, u"Sync-Fehler: A1"_s},
    {"settingsStorageTitleWithSize", {u"A1"_s}, u"Speicherort der Bilder · A1"_s},
    {"settingsUsedImageStorage", {u"A1"_s}, u"Belegter Bildspeicher: A1"_s},
    {"settingsSaveFailed", {u"A1"_s}, u"Die Einstellung konnte nicht gespeichert werden: A1"_s},
    {"skuGenericDescription", {u"A1"_s}, u"A1 verwendet keinen zusammensetzbaren Code wie Lulu. Trage hier die Produkt-ID aus dem A1-Katalog ein (sie legt Format, Bindung, Papier und Qualität fest)."_s},
    {"skuGenericTitle", {u"A1"_s}, u"A1-Produktcode"_s},
    {"skuInchesHint", {u"A1"_s}, u"Lulu rechnet in Zoll: A1"_s},
    {"storageBannerLowBody", {u"3"_s, u"12"_s}, u"Cloud-Speicher fast voll: 3 von 12 MB belegt."_s},
    {"storyAssistStructureChosen", {u"A1"_s}, u"Struktur: A1"_s},
    {"storyAssistWordsTarget", {u"3"_s, u"12"_s, u"45"_s}, u"3 / 12–45 Wörter"_s},
    {"styleSampleConfirm", {u"3"_s}, u"3 Beispielbilder werden erzeugt. Fortfahren?"_s},
    {"styleSampleDone", {u"0"_s}, u"0 Beispielbilder erstellt."_s},
    {"styleSampleDone", {u"1"_s}, u"1 Beispielbild erstellt."_s},
    {"styleSampleDone", {u"2"_s}, u"2 Beispielbilder erstellt."_s},
    {"styleSampleGenerating", {u"3"_s, u"12"_s, u"A1"_s}, u"Erzeuge Beispielbild 3 von 12 — A1"_s},
    {"styleSampleRegenerating", {u"A1"_s}, u"Erzeuge Beispielbild — A1"_s},
    {"styleSampleSomeFailed", {u"3"_s}, u"3 konnten nicht erstellt werden."_s},
    {"styleSampleFolderFailed", {u"A1"_s}, u"Der Ordner für die Beispielbilder konnte nicht angelegt werden: A1"_s},
    {"styleSampleWriteFailed", {u"A1"_s, u"B2"_s}, u"Das Beispielbild A1 konnte nicht gespeichert werden: B2"_s},
    {"syncWipeBackupFailed", {u"A1"_s},
     u"Die Bücher des bisherigen Kontos konnten nicht in „A1“ gesichert werden. Die Synchronisierung wurde abgebrochen, es wurde nichts gelöscht."_s},
    {"subjectMgrRecoverFailed", {u"X1"_s}, u"Wiederherstellung fehlgeschlagen: X1"_s},
    {"subjectMgrRecoverSuccess", {u"3"_s, u"12"_s, u"45"_s}, u"Wiederhergestellt: 3 Figuren, 12 Orte/Gegenstände, 45 Referenzbilder."_s},
    {"subjectsCreateWithCount", {u"3"_s}, u"Anlegen (3)"_s},
    {"subjectsDeleteEntityTitle", {u"A1"_s}, u"A1 löschen?"_s},
    {"subjectsEmptyEntityTitle", {u"A1"_s}, u"Noch keine A1"_s},
    {"subjectsEntriesCopied", {u"3"_s}, u"3 Einträge übernommen."_s},
    {"subjectsEntriesCreated", {u"3"_s}, u"3 Eintrag/Einträge angelegt."_s},
    {"subjectsEntryCount", {u"3"_s}, u"3 Einträge"_s},
    {"subjectsImageCounter", {u"3"_s, u"12"_s}, u"Bild 3 / 12"_s},
    {"subjectsMissingReference", {u"3"_s}, u"3 ohne Referenzbild"_s},
    {"subjectsReferenceFor", {u"A1"_s}, u"Referenzbild für A1"_s},
    {"subjectsReferenceImageNamed", {u"A1"_s}, u"Referenzbild: A1"_s},
    {"subjectsSearchEntities", {u"A1"_s}, u"A1 durchsuchen …"_s},
    {"subjectsTurnaroundDone", {u"A1"_s}, u"Turnaround-Blatt für „A1“ erstellt."_s},
    {"subjectsTurnaroundNeedsPrimary", {u"A1"_s}, u"Für „A1“ fehlt ein Hauptbild als Vorlage."_s},
    {"subjectsUsedInSceneCount", {u"3"_s}, u"In 3 Szenen"_s},
    {"subjectsUsedInScenes", {u"A1"_s}, u"In Szene A1"_s},
    {"subjectsWillBeRemoved", {u"A1"_s}, u"„A1“ wird entfernt."_s},
    {"syncProgressLastRun", {u"3"_s, u"12"_s, u"45"_s}, u"Zuletzt abgeglichen: 3 gesendet, 12 empfangen, 45 Konflikte"_s},
    {"translateConfirm", {u"A1"_s}, u"Eine Kopie des Buchs wird nach A1 übersetzt. Das verursacht OpenAI-Kosten und kann etwas dauern. Das Original bleibt unverändert."_s},
    {"translateDone", {u"A1"_s}, u"Übersetzte Kopie „A1“ erstellt."_s},
    {"translateTitleSuffix", {u"A1"_s, u"B2"_s}, u"A1 (B2)"_s},
    {"ttsNarrateBookDone", {u"3"_s}, u"3 Seiten vertont."_s},
    {"ttsNarrateBookRunning", {u"3"_s, u"12"_s}, u"Seite 3 von 12 wird vertont …"_s},
    {"welcomeStep", {u"3"_s, u"12"_s}, u"Schritt 3 von 12"_s},
    {"repositoryArchiveBookTooLarge", {u"3"_s}, u"book.json ist zu groß (höchstens 3 MB)."_s},
    {"repositoryBookVanished", {u"A1"_s}, u"Das Buch „A1“ wurde nicht gespeichert: Es ist nicht mehr vorhanden."_s},
    {"repositoryCharacterVanished", {u"A1"_s}, u"Die Figur „A1“ wurde nicht gespeichert: Sie ist nicht mehr vorhanden."_s},
    {"repositoryEntityVanished", {u"A1"_s}, u"„A1“ wurde nicht gespeichert: Der Eintrag ist nicht mehr vorhanden."_s},
    {"repositoryFileNotCopied", {u"A1"_s}, u"Die Datei „A1“ konnte nicht kopiert werden."_s},
    {"repositoryFileNotWritten", {u"A1"_s}, u"Die Datei „A1“ konnte nicht geschrieben werden."_s},
    {"repositoryFolderNotCreated", {u"A1"_s}, u"Der Ordner „A1“ konnte nicht angelegt werden."_s},
    {"repositoryFolderNotMoved", {u"A1"_s}, u"Der Ordner „A1“ konnte nicht verschoben werden."_s},
    {"repositoryImagesRootClashes", {u"A1"_s}, u"Im neuen Bilderordner gibt es schon Ordner mit diesen Namen: A1. Es wurde nichts verschoben; bitte die Ordner zuerst aufräumen."_s},
    {"repositoryInvalidBookId", {u"A1"_s}, u"Ungültige Buch-ID: „A1“."_s},
    {"repositoryMoveStranded", {u"A1"_s, u"B2"_s}, u"A1 Diese Ordner konnten nicht zurückgeholt werden: B2."_s},
    {"repositoryMoveUndone", {u"A1"_s}, u"A1 Es wurde nichts verschoben; der bisherige Bilderordner bleibt."_s},
    {"repositoryOldImageNotDeleted", {u"A1"_s}, u"Das Bild wurde gespeichert, aber „A1“ konnte nicht gelöscht werden."_s},
    {"repositoryVersionListSetAside", {u"A1"_s}, u"Die Liste der gespeicherten Versionen war beschädigt und wurde als „A1“ beiseitegelegt. Die Versionsdateien sind noch im Ordner."_s},
    {"whatsNewCounts", {u"3"_s, u"12"_s, u"45"_s}, u"3 neu · 12 verbessert · 45 behoben"_s},
    {"whatsNewVersion", {u"A1"_s}, u"Version A1"_s},
    {"wizardAppBarTitle", {u"A1"_s, u"B2"_s, u"3"_s, u"12"_s}, u"A1 – B2 (3/12)"_s},
    {"wizardBusyIdeasProgress", {u"3"_s, u"12"_s}, u"Bildidee 3 von 12 wird erstellt …"_s},
    {"wizardReplaceScenesMessage", {u"3"_s}, u"Die aktuelle Aufteilung ersetzt die 3 vorhandenen Szenen dieses Buchs. Bereits erzeugte Szenenbilder gehen dabei verloren."_s},
    {"wizardScenesSplitAi", {u"3"_s}, u"Der Pummelwicht hat die Geschichte in 3 Szenen aufgeteilt und Bildideen vorgeschlagen."_s},
    {"wizardScenesSplitLocal", {u"3"_s}, u"Die Geschichte wurde lokal in 3 Szenen aufgeteilt (KI nicht verfügbar)."_s},
    {"wizardWordCount", {u"3"_s}, u"3 Wörter"_s},
    {"imgTimelineNumber", {u"3"_s}, u"v3"_s},
    {"imgLightboxInfo", {u"3"_s, u"12"_s, u"A1"_s, u"B2"_s}, u"v3/12 · A1 · B2"_s},
    {"imgPanelSeconds", {u"3"_s}, u"3s"_s},
    {"imgPanelMinutes", {u"3"_s, u"B2"_s}, u"3:B2 min"_s},
    {"sceneCardDpi", {u"3"_s}, u"3 dpi"_s},
    {"sceneLbUpscaled", {u"2481"_s, u"3508"_s}, u"Bild auf 2481×3508 px hochgerechnet (300 dpi)."_s},
    {"illProgressText", {u"3"_s, u"8"_s, u"38"_s}, u"3/8 · 38 %"_s},
    {"trayViewGroupHeading", {u"A1"_s, u"3"_s}, u"A1  ·  3"_s},
    {"trayActionError", {u"A1"_s}, u"Fehler: A1"_s},
    {"traySelectedCount", {u"3"_s}, u"3 ausgewählt"_s},
    // Search and replace, text revision.
    {"searchReplHeading", {u"3"_s, u"2"_s}, u"3 Treffer in 2 Text(en):"_s},
    {"searchReplReplaceAll", {u"3"_s}, u"Alle 3 ersetzen"_s},
    {"searchReplDone", {u"3"_s}, u"3 Ersetzung(en) durchgeführt."_s},
    {"searchReplFailedPartly", {u"A1"_s, u"2"_s},
     u"A1 – 2 Text(e) waren schon ersetzt; „Rückgängig\" stellt sie wieder her."_s},
    {"sceneRevShortenBy", {u"30"_s}, u"Um 30 % kürzen"_s},
    {"grammarCountChip", {u"3"_s}, u"Grammatik (3)"_s},
    {"grammarFound", {u"3"_s}, u"3 Hinweis(e) – tippe eine markierte Stelle an, um sie zu korrigieren."_s},
    // Whole-book jobs and the book info card.
    {"bookJobsTranslatePage", {u"2"_s, u"5"_s}, u"Seite 2 von 5 wird übersetzt …"_s},
    {"bookJobsNarrateFailed", {u"A1"_s, u"2"_s}, u"A1 (2 Seite(n) vertont.)"_s},
    {"bookJobsUpscaleDone", {u"3"_s}, u"3 Bild(er) auf 300 dpi hochgerechnet."_s},
    {"bookInfoPages", {u"3"_s}, u"3 Seiten"_s},
    {"bookInfoWords", {u"3"_s}, u"3 Wörter"_s},
    {"exportEpubSavedText", {u"A1"_s}, u"Die Datei wurde gespeichert:\nA1\n\nMöchtest du sie jetzt öffnen?"_s},
    {"exportZipSaved", {u"A1"_s}, u"Buch gesichert: A1"_s},
    {"exportFailed", {u"A1"_s}, u"Fehler: A1"_s},
    {"audiobookReading", {u"3"_s, u"12"_s}, u"Aufnahme 3 von 12 wird gelesen …"_s},
    {"audiobookCopiedText", {u"3"_s, u"A1"_s}, u"3 Aufnahme(n) wurden gespeichert. Sie liegen in unterschiedlichen Formaten vor (KI-Stimme als MP3, eigene Aufnahmen als WAV), deshalb konnte die App sie hier nicht zu einer Datei zusammenfügen. Am PC erledigt das das Skript \"hoerbuch_erstellen\" im Zielordner (ffmpeg nötig).\n\nA1"_s},
    {"audiobookJoinedText", {u"3"_s, u"A1"_s, u"B2"_s, u"C3"_s}, u"3 Aufnahmen wurden zu einer Datei zusammengefügt: A1 (B2 MB).\n\nC3"_s},
    {"audiobookFailed", {u"A1"_s}, u"Hörbuch-Export fehlgeschlagen: A1"_s},
    {"restyleRunHeading", {u"3"_s, u"12"_s}, u"Bilderset wird erzeugt … 3 / 12"_s},
    {"restyleRunStyle", {u"A1"_s}, u"Stil: A1"_s},
    {"restyleRunCurrent", {u"A1"_s}, u"Erzeuge: A1"_s},
    {"restyleRunQuality", {u"A1"_s}, u"Qualität: A1"_s},
    {"restylePagerPosition", {u"3"_s, u"12"_s}, u"Vorschau 3 / 12"_s},
    {"restylePagerGridEntry", {u"3"_s}, u"Alle Bilder als Raster (3)"_s},
    {"restyleGridTitle", {u"A1"_s, u"3"_s}, u"A1 (3)"_s},
    {"restyleGridGroup", {u"A1"_s, u"3"_s}, u"A1 (3)"_s},
    {"cleanupSceneNumber", {u"3"_s}, u"Szene 3"_s},
    {"setsCostLine", {u"A1"_s}, u"Kostenabschätzung: A1."_s},
    {"setsDeleteMessage", {u"A1"_s}, u"Alle Bilder des Sets „A1“ werden entfernt. Die anderen Sets bleiben erhalten."_s},
    {"setsStyleRefsDone", {u"3"_s}, u"3 Stil-Referenz(en) berechnet."_s},
    {"setsFillDone", {u"3"_s}, u"3 Seite(n) ergänzt."_s},
    {"newSetStyleRefLine", {u"3"_s}, u"Stil-Referenz (3) wird immer zuerst berechnet – sie ist der Stil-Anker."_s},
    {"newSetRefs", {u"3"_s}, u"Figuren/Orte/Gegenstände umstylen (3)"_s},
    {"newSetCovers", {u"3"_s}, u"Cover & Rückseite umstylen (3)"_s},
    {"newSetSummary", {u"3"_s, u"A1"_s, u"12"_s, u"B2"_s}, u"Es werden etwa 3 Bilder in Qualität „A1\" neu erzeugt (inkl. 12 Seiten) – ca. B2 KI-Kosten."_s},
    {"newSetDuplicateMessage", {u"A1"_s, u"B2"_s}, u"Ein Bilderset namens „A1“ existiert in diesem Buch bereits. Soll trotzdem ein zweites Set angelegt werden? Es heißt dann „B2“.\n\nWenn du das vorhandene Set nur ergänzen willst, brich ab und nutze „Fehlende Seiten für dieses Set ergänzen“ oder „Stil-Referenzen neu berechnen“."_s},
    {"newSetFailed", {u"A1"_s}, u"Set konnte nicht erstellt werden.A1"_s},
    {"newSetCreated", {u"A1"_s, u"B2"_s}, u"Bilderset „A1“ erstellt.B2"_s},
    {"newSetProduced", {u"A1"_s}, u"Erzeugt: A1"_s},
    {"copySubjApplyCount", {u"3"_s}, u"Übernehmen (3)"_s},
    {"designSaveFailed", {u"A1"_s}, u"Speichern fehlgeschlagen: A1"_s},
    {"coverDesignPercent", {u"30"_s}, u"30 %"_s},
    {"coverDraftCountItem", {u"3"_s}, u"3×"_s},
    {"coverCheckMissing", {u"A1"_s}, u"„A1“ fehlt"_s},
    {"coverCheckFound", {u"A1"_s, u"B2"_s}, u"„A1“ – gelesen: „B2“"_s},
    {"coverCheckNotFound", {u"A1"_s}, u"„A1“ – nicht im Bild gefunden"_s},
    {"coverCheckReads", {u"A1"_s, u"B2"_s}, u"„A1“ – im Bild steht „B2“"_s},
    {"isbnInfoTitle", {u" 978-3"_s}, u"Buchinfos ·  978-3"_s},
    {"isbnInfoSource", {u"Open Library"_s}, u"Quelle: Open Library"_s},
    {"subjRefCounterMain", {u"2"_s, u"4"_s}, u"Bild 2 / 4 · Hauptbild"_s},
    {"regenOfferQuestionOne", {u"A1"_s}, u"Das Referenzbild von „A1\" hat sich geändert. Sollen die 1 damit verbundenes Szenenbild neu berechnet werden, um die Konsistenz zu bewahren? Das verursacht KI-Kosten und kann einige Minuten dauern."_s},
    {"regenOfferQuestionMany", {u"A1"_s, u"3"_s}, u"Das Referenzbild von „A1\" hat sich geändert. Sollen die 3 damit verbundenen Szenenbilder neu berechnet werden, um die Konsistenz zu bewahren? Das verursacht KI-Kosten und kann einige Minuten dauern."_s},
    {"regenProgressText", {u"1"_s, u"3"_s}, u"Szenenbilder werden neu berechnet … 1 / 3"_s},
    {"regenDone", {u"2"_s}, u"2 Szenenbild(er) neu berechnet."_s},
    {"styleTileMore", {u"2"_s}, u"+2"_s},
    {"styleRecomputeTitle", {u"A1"_s}, u"Stil-Referenz für „A1“ neu berechnen?"_s},
    {"styleRecomputeSourceMany", {u"3"_s}, u"Vorlage sind die 3 Stil-Referenzen des Standard-Sets."_s},
    {"styleRecomputeDescribe", {u"A1"_s}, u"Jede Vorlage wird zuerst von der Text-KI beschrieben (Inhalt ohne Stil) und dann von der Bild-KI komplett neu im Stil „A1“ gezeichnet – die Vorlage selbst wird nicht mitgeschickt, damit nichts vom alten Stil durchscheint."_s},
    {"styleRecomputeQuality", {u"A1"_s}, u"Qualität: A1."_s},
    {"styleRecomputeQualityHigh", {u"A1"_s}, u"Qualität: A1, anschließend für den Druck vergrößert."_s},
    {"styleRecomputeRunning", {u"A1"_s}, u"Stil-Referenz für „A1“ wird neu berechnet"_s},
    {"styleRecomputeProgress", {u"1"_s, u"3"_s}, u"1 von 3 fertig"_s},
    {"styleRecomputeElapsed", {u"1:15"_s}, u"Bisher 1:15"_s},
    {"styleRecomputeRemaining", {u"4:30"_s}, u"noch etwa 4:30"_s},
    {"styleRecomputeDoneOne", {u"A1"_s}, u"Stil-Referenz für „A1“ neu berechnet."_s},
    {"styleRecomputeDoneMany", {u"3"_s, u"A1"_s}, u"3 Stil-Referenzen für „A1“ neu berechnet."_s},
    {"elsewhereOnlyInSet", {u"A1"_s}, u"Nur im Set „A1“"_s},
    {"elsewhereRestyle", {u"A1"_s}, u"Im Stil „A1“ neu zeichnen"_s},
    {"elsewhereRestyleTitle", {u"A1"_s}, u"Im Stil „A1“ neu zeichnen?"_s},
    {"elsewhereRestyleMessage", {u"A1"_s}, u"Die Vorlage aus dem anderen Set wird von der Text-KI beschrieben und von der Bild-KI im Stil „A1“ neu gezeichnet. Das neue Bild wird die Referenz dieser Figur im aktiven Set; das Original bleibt im anderen Set unverändert."_s},
    {"detectSubjCreateFailed", {u"2"_s, u"A1"_s}, u"Nach 2 angelegten Einträgen abgebrochen: A1"_s},
    {"consistencyScene", {u"3"_s}, u"Szene 3"_s},
    {"printRenderDlgCount", {u"7"_s, u"12"_s}, u"7 von 12 Bildern fertig"_s},
    {"printRenderDlgFailedSuffix", {u"1"_s}, u" · 1 mit Fehler"_s},
    {"printRenderDlgElapsedRunning", {u"A1"_s, u"B2"_s}, u"Vergangen A1 · noch etwa B2"_s},
    {"printRenderDlgDuration", {u"A1"_s}, u"Dauer A1"_s},
    {"printRenderDlgRendering", {u"A1"_s}, u"Berechne: A1"_s},
    {"printRenderDlgFailedNote", {u"0"_s}, u"0 Bilder konnten nicht berechnet werden. Die betroffenen Seiten behalten ihr bisheriges Bild – einfach erneut starten, es werden nur noch fehlende Druckbilder berechnet."_s},
    {"printRenderDlgFailedNote", {u"1"_s}, u"1 Bild konnte nicht berechnet werden. Die betroffenen Seiten behalten ihr bisheriges Bild – einfach erneut starten, es werden nur noch fehlende Druckbilder berechnet."_s},
    {"printRenderDlgFailedNote", {u"2"_s}, u"2 Bilder konnten nicht berechnet werden. Die betroffenen Seiten behalten ihr bisheriges Bild – einfach erneut starten, es werden nur noch fehlende Druckbilder berechnet."_s},
    {"pvwError", {u"A1"_s}, u"Fehler: A1"_s},
    {"pvwLineHeightEntry", {u"1,35"_s}, u"×1,35"_s},
    {"pvwMmValue", {u"7,5"_s}, u"7,5 mm"_s},
    {"pvwPageSizeValue", {u"168"_s, u"250"_s}, u"168 × 250 mm"_s},
    {"pvwCoverSizeHint", {u"11.0"_s}, u"Cover = Buchblock + 9 mm Überstand + 11.0 mm Beschnitt (Breite 1×, Höhe 2×)."_s},
    {"pvwUpscaleFailed", {u"A1"_s}, u"Hochrechnen fehlgeschlagen: A1"_s},
    {"pvwSaved", {u"A1"_s}, u"PDF gespeichert: A1"_s},
    {"pvwSaveFailed", {u"A1"_s}, u"PDF konnte nicht gespeichert werden: A1"_s},
    {"pvwPrintFailed", {u"A1"_s}, u"PDF konnte nicht gedruckt werden: A1"_s},
    {"pflProblems", {u"2"_s}, u"2 Problem(e)"_s},
    {"pflHints", {u"1"_s}, u"1 Hinweis(e)"_s},
    {"podOrdersAll", {u"7"_s}, u"Alle (7)"_s},
    {"podOrdersMinutes", {u"30"_s}, u"30 min"_s},
    {"podOrdersHoursMinutes", {u"2"_s, u"5"_s}, u"2 h 5 min"_s},
    {"podInfoEpubliSummary", {u"www.epubli.de"_s},
     u"Deutscher Self-Publishing-Dienst: Die App erzeugt die Druckdaten, bestellt und bezahlt wird auf www.epubli.de."_s},
    {"podInfoEpubliWeaknesses", {u"www.epubli.de"_s},
     u"Keine automatische Bestellung – Hochladen und Bezahlen auf www.epubli.de\nBestellstatus und Liefertermin nicht in der App"_s},
    {"presentGateSceneCount", {u"7"_s}, u"7 Seiten"_s},
    {"cloudStatusLastAt", {u"09:05"_s}, u"Zuletzt synchronisiert 09:05 – erneut synchronisieren"_s},
    {"cloudSyncPercent", {u"1"_s}, u"1 %"_s},
    {"skuTrimComputed", {u"20,3"_s, u"25,4"_s, u"8.0"_s, u"10.0"_s}, u"20,3 × 25,4 cm (8.0 × 10.0 in)"_s},
    {"exprestaEntryNamed", {u"A1"_s, u"7"_s}, u"A1 (#7)"_s},
    {"exprestaEntryId", {u"A1"_s}, u"ID A1"_s},
    {"exprestaSizeBookLandscape", {u"A1"_s}, u"A1 · quer"_s},
    {"exprestaSizeLandscapeNamed", {u"A1"_s, u"297"_s, u"210"_s, u"7"_s}, u"A1 quer – 297 × 210 mm (#7)"_s},
    {"exprestaSizeLandscapeOther", {u"A1"_s, u"B2"_s, u"7"_s}, u"A1 quer – B2 (#7)"_s},
    {"podChkScenePage", {u"3"_s}, u"Seite 3"_s},
    {"podChkLowResEntry", {u"Seite 3"_s, u"212"_s}, u"Seite 3 – 212 dpi"_s},
    {"podChkLowResBullet", {u"A1"_s}, u"• A1"_s},
    {"podPrevInteriorStem", {u"A1"_s}, u"A1 – Innenteil"_s},
    {"podPrevCoverStem", {u"A1"_s}, u"A1 – Cover"_s},
    {"podFilesUploaded", {u"6,0 MB"_s, u"12,0 MB"_s}, u"6,0 MB von 12,0 MB hochgeladen"_s},
    {"podFilesUploadedPercent", {u"6,0 MB"_s, u"12,0 MB"_s, u"50"_s}, u"6,0 MB von 12,0 MB hochgeladen (50 %)"_s},
    {"podFilesStepPercent", {u"40"_s}, u"40 %"_s},
    {"podFilesInteriorDetail", {u"1,5 MB"_s}, u"Innenteil 1,5 MB"_s},
    {"podFilesCoverDetail", {u"1,5 MB"_s}, u"Umschlag 1,5 MB"_s},
    {"podFilesSingleDetail", {u"1,5 MB"_s}, u"Druckdatei 1,5 MB"_s},
    {"podFilesLogInteriorSize", {u"1.5"_s}, u"Innenteil 1.5 MB"_s},
    {"podFilesLogCoverSize", {u"0.3"_s}, u"Umschlag 0.3 MB"_s},
    {"podFilesLogInteriorTooLarge", {u"600.0"_s, u"500"_s},
     u"Innenteil 600.0 MB – über dem Limit des Cloud-Speichers von 500 MB je Datei."_s},
    {"podFilesLogSingleFile", {u"26"_s, u"1,5 MB"_s},
     u"Druckdatei für Peecho (Umschlag, Innenteil, Rückseite): 26 Seiten, 1,5 MB"_s},
    {"podFilesLogResumableRefused", {u"A1"_s},
     u"Fortsetzbarer Upload abgelehnt (A1) – Datei stattdessen in einem Stück hochgeladen."_s},
    {"podFilesLogExprestaSpine", {u"8.25"_s}, u"Buchrücken laut Expresta: 8.25 mm"_s},
    {"podFilesLuluStatus", {u"ERROR"_s}, u"Lulu: ERROR"_s},
    {"podFilesRefusedBullet", {u"A1"_s}, u"• A1"_s},
    {"podFilesRefusedAdvice", {u"A1"_s}, u"Empfehlung: A1"_s},
    {"podFilesLogReused", {u"77"_s, u"01.03.2026"_s},
     u"Druckdateien von Auftrag 77 (01.03.2026) werden wiederverwendet – Buch unverändert."_s},
    {"podFilesCheckPassedLog", {u"32"_s}, u"Innenteil (32 Seiten) und Umschlag von Lulu akzeptiert; Testdateien wieder entfernt."_s},
    {"plotTabBeatTitle", {u"3"_s, u"A1"_s}, u"3. A1"_s},
    {"mascotChatError", {u"A1"_s}, u"Fehler: A1"_s},
    {"podQuoteSummaryAmount", {u"Verkaufspreis"_s, u"12.50 EUR"_s}, u"Verkaufspreis: 12.50 EUR"_s},
    {"podQuoteSummaryShipping", {u"4.99 EUR"_s}, u"Versand 4.99 EUR"_s},
    {"podQuoteTierValue", {u"25.00 EUR"_s, u"5.00 EUR"_s}, u"25.00 EUR · 5.00 EUR je Stück"_s},
    {"podQuoteOptionTitle", {u"Standard"_s, u"ohne Sendungsverfolgung"_s}, u"Standard · ohne Sendungsverfolgung"_s},
    {"podQuoteOptionPrice", {u"4.99 EUR"_s}, u"Versand 4.99 EUR (inkl. MwSt.)"_s},
    {"podCartItemLine", {u"32"_s, u"0850X0850FCSTDPB080CW444GXX"_s}, u"32 Seiten · 0850X0850FCSTDPB080CW444GXX"_s},
    {"podCartPickOrderLine", {u"77"_s, u"03.02.2026"_s, u"24"_s, u"A.B"_s}, u"Nr. 77 · 03.02.2026 · 24 Seiten · A.B"_s},
    {"settingsCardsError", {u"A1"_s}, u"Fehler: A1"_s},
    {"settingsCardsGrammarBadUrl", {u"A1"_s}, u"Die Server-URL „A1“ ist keine gültige Adresse. Bitte mit http:// oder https:// und dem Servernamen angeben."_s},
    {"authMgrDeleteFailed", {u"A1"_s}, u"Löschen fehlgeschlagen: A1"_s},
    {"authMgrSaveFailed", {u"A1"_s}, u"Speichern fehlgeschlagen: A1"_s},
    {"authMgrPhotoFailed", {u"A1"_s}, u"Das Foto konnte nicht übernommen werden: A1"_s},
    {"isbnAdmGroupHeader", {u"Frei"_s, u"3"_s}, u"Frei (3)"_s},
    {"isbnAdmWriteFailed", {u"A1"_s}, u"Speichern fehlgeschlagen: A1"_s},
    {"isbnAdmCountUpExplain", {u"07"_s},
     u"Die 2-stellige Titelnummer (vor der Prüfziffer) wird von 07 bis zur Endzahl hochgezählt; die Prüfziffer wird jeweils neu berechnet."_s},
    {"isbnAdmCountUpStatus", {u"2"_s, u"1"_s}, u"2 neue Nummer(n), 1 bereits vorhanden."_s},
    {"isbnAdmCountUpRange", {u"07"_s}, u"Endzahl muss zwischen 07 und 99 liegen."_s},
    {"isbnAdmCountUpAdd", {u"0"_s}, u"0 hinzufügen"_s},
    {"isbnAdmAdded", {u"4"_s}, u"4 ISBN hinzugefügt."_s},
    {"isbnAdmRecogniseFailed", {u"A1"_s}, u"Erkennung fehlgeschlagen: A1"_s},
    {"isbnAdmReviewImport", {u"4"_s}, u"4 importieren"_s},
    {"isbnAdmImported", {u"0"_s}, u"0 ISBN importiert."_s},
    {"pubProgCount", {u"3"_s}, u"3 Bücher im Programm"_s},
    {"pubProgWriteFailed", {u"A1"_s}, u"Speichern fehlgeschlagen: A1"_s},
    {"podPayReusedLog", {u"A1"_s}, u"Bereits bezahlte Zahlung A1 wird verwendet."_s},
    {"podPayFindOpenFailed", {u"A1"_s}, u"Ob diese Bestellung schon bezahlt ist, ließ sich nicht prüfen – es wurde nichts abgebucht. Bitte gleich noch einmal versuchen. (A1)"_s},
    {"podPayRefundedLog", {u"A1"_s}, u"Zahlung A1 über PayPal erstattet."_s},
    {"podPayOpenRow", {u"A1"_s, u"3"_s, u"B2"_s}, u"A1 · 3 Stück · bezahlt am B2"_s},
    {"podPlaceStreetWarn", {u"A1"_s, u"B2"_s}, u"Straße „A1“ im Adressverzeichnis für B2 nicht gefunden – trotzdem bestellt."_s},
    {"podPlacePrecheckOk", {u"A1"_s, u"B2"_s}, u"Adresse, Produktcode und Versandart akzeptiert – Angebot A1 B2."_s},
    {"podPlaceLowResWarn", {u"3"_s, u"A1"_s}, u"Trotz 3 Bild(ern) unter 300 dpi fortgesetzt: A1"_s},
    {"podPlacePreflightWarn", {u"3"_s}, u"Druckprüfung mit 3 Fehler(n) übergangen („Trotzdem bestellen“)."_s},
    {"podPlaceCostDiff", {u"A1"_s, u"B2"_s, u"C3"_s}, u"Endgültige Kosten A1 weichen vom Angebot B2 ab (C3)."_s},
    {"podPlaceCostSame", {u"A1"_s}, u"Endgültige Kosten A1 entsprechen dem Angebot."_s},
    {"podPlaceCreatedLog", {u"A1"_s, u"B2"_s}, u"Auftrag A1 angelegt (B2)"_s},
    {"podPlaceCostAbovePaid", {u"A1"_s, u"B2"_s}, u"Achtung: Der Druckdienst berechnet A1, bezahlt wurden B2."_s},
    {"podPlaceRecordFailed", {u"A1"_s, u"B2"_s}, u"Auftrag A1 wurde beim Druckdienst angelegt, aber nicht gespeichert (B2). Er wird beim nächsten Öffnen nachgetragen – bitte nicht noch einmal bestellen."_s},
    {"podPlaceRecovered", {u"A1"_s}, u"Auftrag A1 wurde nachgetragen."_s},
    {"podPlacePending", {u"A1"_s}, u"Bestellung A1 abgeschickt – Antwort des Druckdienstes fehlt"_s},
    {"podPlaceJournalFailed", {u"A1"_s}, u"Die Bestellung konnte nicht vorgemerkt werden (A1) – es wurde nichts gesendet."_s},
    {"podPlaceProofTitle", {u"A1"_s}, u"A1 (Probedruck)"_s},
    {"podConfJoin", {u"A1"_s, u"B2"_s}, u"A1 · B2"_s},
};

// Gives the tests one shared German catalogue. It is handed out as const, so no test can change
// what another one reads, and the order in which the tests run does not matter.
const AppLocalizationsDe& de()
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid for any caller. As a local static it also does not depend on the order in which global
    // objects such as kGolden are set up.
    static const AppLocalizationsDe catalogue;
    return catalogue;
}

// Renders a message by its key, the way the table tests need it. An unknown key and arguments the
// entry refuses both end in std::invalid_argument. The table loops do not catch it, so GoogleTest
// reports the exception as a failure and the rest of that test is skipped.
QString render(const char* key, const QStringList& args)
{
    const L10nEntry* entry = findAppLocalization(QString::fromLatin1(key));
    // The lookup answers an unknown key with null, as RenderRejectsWrongArguments checks. Throwing
    // here puts the misspelt key into the failure output, where using the pointer would crash the
    // whole test program.
    if (!entry)
        throw std::invalid_argument(std::string("unknown key ") + key);
    // The entry gets the catalogue passed in and takes the arguments as texts. Turning a text into
    // a number is the entry's work, so its checks on the number and form of the arguments run here
    // too.
    return entry->render(de(), args);
}

} // namespace

// Checks in both directions. The first loop goes from the expected texts to the catalogue and
// finds wrong wording. The second goes from the catalogue back to the expected texts and finds
// messages nobody wrote a row for. Without the second loop a new message with parameters could be
// added and stay untested.
TEST(AppLocalizationsDe, EveryMessageBuildsItsText)
{
    // Holds std::string and not const char*, because pointers would be compared by address. The
    // catalogue and the table have their own copies of a key, and those must count as equal.
    std::set<std::string> covered;
    for (const Golden& g : kGolden) {
        // Adds the key to any failure reported inside this pass. The comparison alone would show
        // two German texts without saying which row they came from.
        SCOPED_TRACE(g.key);
        // An EXPECT, so a wrong text does not stop the loop and one run lists the other wrong
        // texts as well. An exception from render does stop it.
        EXPECT_EQ(render(g.key, g.args), g.expected);
        // A plural message comes by several times, and adding its key again changes nothing. One
        // row is therefore enough for the coverage check; that the counts 0, 1 and 2 are all
        // present is left to whoever writes the rows.
        covered.insert(g.key);
    }
    for (const L10nEntry& e : appLocalizationCatalogue()) {
        // Plain entries are left out here because they need no row in the table. By the totals
        // checked in the next test, 3698 entries of which 3096 are plain, 602 keys have to appear
        // in kGolden.
        if (!e.isPlain()) {
            EXPECT_TRUE(covered.count(e.key)) << e.key << " has no expected text";
        }
    }
}

// Goes through the whole catalogue without expected texts and checks what must hold for any entry:
// its key is unique and it says something even with empty arguments. This is the one test that
// renders the plain messages as a group, since kGolden does not ask for them. The totals at the
// end catch entries that were lost or added unnoticed.
TEST(AppLocalizationsDe, CatalogueHasEveryKeyOnceAndNoEmptyText)
{
    const auto& entries = appLocalizationCatalogue();
    // Collects the keys met so far, by text. A catalogue with two entries under one key could give
    // out only one of them in a lookup by key, so the other text would be out of reach.
    std::set<std::string> keys;
    int plain = 0;
    for (const L10nEntry& e : entries) {
        SCOPED_TRACE(e.key);
        // Inserting returns a pair whose second value is false when the key was already there. The
        // check therefore fails at the second entry with that key and not at the first, and the
        // loop goes on.
        EXPECT_TRUE(keys.insert(e.key).second) << "duplicate key";
        // Starts empty for each entry, because the number of arguments has to fit that entry's own
        // parameters. render throws when it does not.
        QStringList args;
        // Builds arguments from the kinds of the parameters. Text and Any get an empty string, and
        // the other kinds get "2", which can be read as a number. A message with one text and one
        // count is rendered with an empty string and "2". What remains after trimming must not be
        // empty: restylePage leaves "Seite", and adminConsoleUsageBlockLabelDetail leaves just its
        // dot, which is enough.
        for (L10nParam p : e.params)
            args << (p == L10nParam::Text || p == L10nParam::Any ? QString() : u"2"_s);
        // With empty text arguments a message still has its own wording.
        EXPECT_FALSE(e.render(de(), args).trimmed().isEmpty());
        // Counts the plain entries for the second total below. The conditional turns the bool into
        // a number that can be added.
        plain += e.isPlain() ? 1 : 0;
    }
    // The total is fixed on purpose and has to be changed together with the catalogue. A new plain
    // message raises this number and the next one, a new message with parameters raises this one
    // alone. The u suffix keeps the comparison between unsigned values.
    EXPECT_EQ(entries.size(), 3698u);
    // Fixed separately from the total. If a plain message gains a parameter, the total stays the
    // same and this number drops by one, so the change is noticed here.
    EXPECT_EQ(plain, 3096);
}

// Covers the border cases that the regular rows of kGolden leave out: zero with its own wording,
// negative and very large counts, two counts in one message, decimals, and texts full of special
// characters. The last lines leave the table and call the catalogue's typed methods directly.
TEST(AppLocalizationsDe, PluralAndNumberRules)
{
    // The struct has the same shape as Golden but a separate list. These rows test rules and do
    // not count towards the coverage in EveryMessageBuildsItsText, so a message that appears here
    // still needs its row in kGolden.
    const struct {
        // The same key may come up repeatedly, with a different rule in view each time.
        // pubProgCount turns 0 into "keine Einträge" and 1 into "1 Buch im Programm", while
        // kGolden has the row for 3, "3 Bücher im Programm".
        const char* key;
        // Counts go up to the edge of the range: -9223372036854775808 is the smallest signed
        // 64-bit value and must come out unchanged, so a count may not pass through a narrower
        // type or through floating point. 12345 must come out without a thousands separator. The
        // singular belongs to exactly 1, so -1 takes the general form, "-1 Prüfungen".
        QStringList args;
        // Decimals show at least one place and keep the ones they have: for
        // pdfCoverBlockFormatHint, "3" becomes 3.0, "3.5" stays 3.5 and "0.125" is not rounded.
        // The decimal sign is a point although the text is German. Two counts choose their forms
        // independently: podLogSummaryErrors with 1 and 0 gives "1 Fehler, keine Warnungen", and
        // with 0 and 1 gives "0 Fehler, 1 Warnung".
        QString expected;
    } cases[] = {
        {"feedbackVotes", {u"0"_s}, u"0 Stimmen"_s},
        {"feedbackVotes", {u"1"_s}, u"1 Stimme"_s},
        {"feedbackComments", {u"0"_s}, u"Kommentare"_s},
        {"feedbackComments", {u"1"_s}, u"1 Kommentar"_s},
        {"podLogSummaryOk", {u"0"_s}, u"Keine Fehler, keine Warnungen."_s},
        {"podLogSummaryErrors", {u"1"_s, u"0"_s},
         u"1 Fehler, keine Warnungen – die Bestellung wurde nicht ausgelöst."_s},
        {"podLogSummaryErrors", {u"0"_s, u"1"_s},
         u"0 Fehler, 1 Warnung – die Bestellung wurde nicht ausgelöst."_s},
        {"podPriceTitle", {u"0"_s}, u"Preis (0 Exemplare)"_s},
        {"adminConsoleFlaggedAccounts", {u"1"_s}, u"1 auffälliges Konto im Blick"_s},
        {"anatomyAutoFixing", {u"1"_s}, u"Ein anatomischer Fehler gefunden – wird gezielt korrigiert …"_s},
        {"podPreflightBlockMessage", {u"-1"_s},
         u"-1 Prüfungen mit Fehlern (z. B. zu geringe Bildauflösung oder fehlender Beschnitt). "
         u"Ein Fehldruck kostet den vollen Preis. Trotzdem bestellen?"_s},
        {"wizardWordCount", {u"12345"_s}, u"12345 Wörter"_s},
        {"wizardWordCount", {u"-9223372036854775808"_s}, u"-9223372036854775808 Wörter"_s},
        {"cinemaPagesRange", {u"4"_s, u"5"_s}, u"Seiten 4–5"_s},
        {"pubProgCount", {u"0"_s}, u"keine Einträge"_s},
        {"pubProgCount", {u"1"_s}, u"1 Buch im Programm"_s},
        {"pdfCoverBlockFormatHint", {u"3"_s},
         u"Cover = Buchblock + 9 mm Überstand + 3.0 mm Beschnitt (Breite 1×, Höhe 2×)."_s},
        {"pdfCoverBlockFormatHint", {u"3.5"_s},
         u"Cover = Buchblock + 9 mm Überstand + 3.5 mm Beschnitt (Breite 1×, Höhe 2×)."_s},
        {"pdfCoverBlockFormatHint", {u"0.125"_s},
         u"Cover = Buchblock + 9 mm Überstand + 0.125 mm Beschnitt (Breite 1×, Höhe 2×)."_s},
        {"bookEditorScenesDeleted", {u"1"_s}, u"1 Szene(n) gelöscht."_s},
        {"bookVersionsSubtitle", {u"03.05.2026 14:10"_s, u"12"_s}, u"03.05.2026 14:10 · 12 Szenen"_s},
        {"bookEditorWordsWithTarget", {u"80"_s, u"…"_s, u"600"_s}, u"80 Wörter (Ziel …–600)"_s},
        {"proofStatusLine", {u"2"_s, u"1"_s, u""_s}, u"2 offen · 1 erledigt"_s},
        // Texts go in unchanged: no trimming, no escaping, no placeholder expansion.
        {"sceneEditorError", {u"  {num} \"x\" \\n "_s}, u"Fehler:   {num} \"x\" \\n "_s},
    };
    // Takes the rows by reference, since a row holds a list and a string that would otherwise be
    // copied on each pass.
    for (const auto& c : cases) {
        // Names the key in failures. For a key with several rows, the compared texts then show
        // which count was meant.
        SCOPED_TRACE(c.key);
        // Goes through the same helper as the golden rows, so lookup by key, conversion of the
        // arguments and choice of the plural form are tested together and not one by one.
        EXPECT_EQ(render(c.key, c.args), c.expected);
    }
    // The typed accessors give the same texts as the table.
    EXPECT_EQ(de().proofStatusLine(3, 4, de().proofStatusDismissed(2)), u"3 offen · 4 erledigt · 2 ignoriert"_s);
    // This method takes a QVariant and not just a string, so a number must be turned into its
    // text. The cast to qint64 fixes the type held by the variant. The text form of the same
    // message is covered by the last row of the table above.
    EXPECT_EQ(de().sceneEditorError(QVariant(qint64(42))), u"Fehler: 42"_s);
    // A message without parameters, read through its typed method. The lookup test uses the same
    // message to see whether a catalogue it was given really holds the German texts.
    EXPECT_EQ(de().bookPropsCardBook(), u"Buch"_s);
}

// Checks that wrong input is refused loudly instead of giving a text with gaps or a made-up
// number. Three cases are covered: too few arguments, a count that is not a number, and a key that
// does not exist.
TEST(AppLocalizationsDe, RenderRejectsWrongArguments)
{
    // Fetches the entry itself and not through the helper, because the next check is about the
    // entry's own refusal. podEtaLine suits this as it has two parameters, the first and the last
    // day of arrival.
    const L10nEntry* e = findAppLocalization(u"podEtaLine");
    // An ASSERT, since the following line uses the pointer and would crash the test program if the
    // key were renamed.
    ASSERT_NE(e, nullptr);
    // One argument for two parameters. The entry has to notice this before it builds the text,
    // because reading the missing second argument would reach beyond the end of the list.
    EXPECT_THROW(e->render(de(), {u"a"_s}), std::invalid_argument);
    // A number written as a word is no number for the count. If the failed conversion were
    // ignored, Qt's toInt and its relatives would return 0, and the message would claim "0 Wörter"
    // without any sign of trouble.
    EXPECT_THROW(render("wizardWordCount", {u"zwölf"_s}), std::invalid_argument);
    // An unknown key is answered with null and not with an exception, so a caller can ask whether
    // a key exists. The helper render relies on this and turns the null into its own exception.
    EXPECT_EQ(findAppLocalization(u"noSuchKey"), nullptr);
}

// The language alone decides and the country is ignored. de_CH is accepted and fr_CH refused
// although both name Switzerland. Two ways of asking are checked side by side: isSupported answers
// with a bool, and lookupAppLocalizations gives a catalogue or throws. They have to agree for each
// name listed here.
TEST(AppLocalizationsLookup, GermanWithAnyCountryOthersRefused)
{
    // The bare language and three countries. The countries matter because a system normally
    // reports its locale with one, and an Austrian or Swiss system must get the German texts as
    // well.
    for (const QString& name : {u"de"_s, u"de_DE"_s, u"de_AT"_s, u"de_CH"_s}) {
        SCOPED_TRACE(name.toStdString());
        // isSupported takes a QLocale while the lookup below takes the name as a string, so the
        // name is turned into a locale here. QLocale may fill in a country for a bare "de", which
        // must not change the answer.
        EXPECT_TRUE(AppLocalizationsDelegate::isSupported(QLocale(name)));
        const auto l = lookupAppLocalizations(name);
        // Guards the two lines that use the pointer. As an ASSERT it ends the whole test and not
        // just this pass, so the remaining names are then not checked.
        ASSERT_NE(l, nullptr);
        // The catalogue reports "de" whatever country was asked for. There are no texts per
        // country, and code that reads the name back must not expect to find "de_AT" in it.
        EXPECT_EQ(l->localeName(), u"de"_s);
        // Reads one real message, so a catalogue that merely carries the right name would not
        // pass.
        EXPECT_EQ(l->bookPropsCardBook(), u"Buch"_s);
    }
    // One bare language, one with a country, and French with a country that also appears in the
    // accepted list above. The last would slip through if the lookup went by country.
    for (const QString& name : {u"en"_s, u"en_US"_s, u"fr_CH"_s}) {
        SCOPED_TRACE(name.toStdString());
        // A caller can use this answer to avoid the exception that the lookup throws for the same
        // name.
        EXPECT_FALSE(AppLocalizationsDelegate::isSupported(QLocale(name)));
        // Written out as try and catch because the text of the exception is examined too, which
        // EXPECT_THROW does not allow. An exception of another type is not caught here. GoogleTest
        // would report it as a failure and end the test.
        try {
            lookupAppLocalizations(name);
            // Reached when the lookup returned normally, which would mean that a language without
            // texts was accepted. The failure is recorded without leaving the loop, so the other
            // names are still tried.
            ADD_FAILURE() << "no error";
        } catch (const std::invalid_argument& e) {
            // The message has to contain the name that was asked for, such as "en_US", so that
            // whoever reads the error sees which locale was refused. The full message is printed
            // if the name is missing from it.
            EXPECT_NE(std::string(e.what()).find(name.toStdString()), std::string::npos) << e.what();
        }
    }
    // The answer is the same for all locales, so this stands outside the loops. The method is
    // called on the class and takes no argument.
    EXPECT_FALSE(AppLocalizationsDelegate::shouldReload());
}

// Follows the lookup through a small tree of plain objects, first without a scope and then with
// one at the top. The order counts: the checks for the exception have to run before the scope is
// created, because from then on the lookup succeeds for any object in the tree.
TEST(AppLocalizationsLookup, OfFindsTheScopeAboveAndFailsWithoutOne)
{
    // The three objects form a chain from root through middle to leaf. Parents are declared first
    // on purpose. Local objects are destroyed in reverse order, so a child goes first and signs
    // off from its parent. The other way round, a parent would delete children that live on the
    // stack.
    QObject root;
    QObject middle(&root);
    // Two steps below root, so the lookup has to climb more than one level. A version that looked
    // at the direct parent alone would fail here.
    QObject leaf(&middle);
    // Without a scope there is no catalogue to refer to. The method returns a reference, which
    // cannot be null, so an exception is its way to say that nothing was found.
    EXPECT_THROW(AppLocalizations::of(&leaf), std::logic_error);
    // A null object is a case of its own: the method must notice it before asking for a parent. It
    // is reported with the same kind of exception as a missing scope.
    EXPECT_THROW(AppLocalizations::of(nullptr), std::logic_error);

    // The scope is created with new and not deleted here, since root, as its parent, deletes it at
    // the end of the test. It becomes a child of root beside middle and so is not itself an
    // ancestor of leaf. The lookup therefore has to look at the scopes attached to the objects it
    // passes on its way up. The locale de_AT again leads to the one German catalogue.
    auto* scope = new AppLocalizationsScope(AppLocalizationsDelegate::load(QLocale(u"de_AT"_s)), &root);
    // Compares addresses and not texts. The lookup has to return the very catalogue held by the
    // scope, since a copy or a catalogue made elsewhere would have the same texts and go
    // unnoticed. The climb here goes from leaf over middle to root, where the scope hangs.
    EXPECT_EQ(&AppLocalizations::of(&leaf), &scope->catalogue());
    // The object that carries the scope finds it too. The search must begin with the object itself
    // and not with its parent, as root has no parent at all.
    EXPECT_EQ(&AppLocalizations::of(&root), &scope->catalogue());
    // The scope passed in as the starting point also leads to its own catalogue, so code that
    // holds the scope need not treat it differently from other objects.
    EXPECT_EQ(&AppLocalizations::of(scope), &scope->catalogue());
}

// Runs the Python script that reads the text table, once for each broken table, and expects it to
// fail with a fitting message. The cases cover placeholders and parameters that do not match,
// plural forms that cannot work, damaged braces, unknown kinds, empty texts, escapes, repeated
// keys and missing columns. The test needs a Python interpreter and the tools folder of the source
// tree.
TEST(L10nTableGenerator, RefusesBrokenLines)
{
    // Each row breaks one rule and is otherwise sound, so that the complaint can be tied to that
    // rule. Two rows differ just in their parameters and plural: with a count but without an
    // "other" branch the script misses that branch, and with "other" but a text as parameter it
    // misses the number.
    const struct {
        // The content of the table: key, parameter kinds and text, separated by tabs, with "-"
        // where there are no parameters. Escapes are resolved by C++ first, so "\\t" reaches the
        // file as a backslash and a t, which is the case for the escape complaint. The duplicate
        // case holds a line break and is really two lines.
        const char* line;
        // A piece of the error output and not the whole message, so the script may add details
        // such as the key. If its wording changes, the piece has to change too. "no parameter"
        // belongs to a text that uses {num} where just a text is declared, and "never uses" to two
        // declared numbers of which the text takes only {num1}.
        const char* complaint;
    } cases[] = {
        {"aKey\ttext\tHallo {num}", "no parameter"},
        {"aKey\tnum,num\tSeite {num1}", "never uses"},
        {"aKey\tnum\t{num, plural, =1{eins}}", "other"},
        {"aKey\ttext\t{text, plural, =1{a} other{b}}", "no number"},
        {"aKey\t-\t ", "empty"},
        {"aKey\tnumber\tx {number}", "unknown parameter kind"},
        {"aKey\ttext\tHallo {text", "malformed"},
        {"aKey\ttext\tHallo }{text}", "unmatched"},
        {"aKey\t-\tHallo\\t", "escape"},
        {"aKey\t-\tA\naKey\t-\tB", "duplicate"},
        {"aKey\t-", "columns"},
    };
    // One folder serves all the cases. The table inside it is written anew for each, and the path
    // given to the script for its output lies in it as well, so nothing is written into the source
    // tree.
    TestTempDir dir;
    // The checks after the process has ended are EXPECTs, so one case with a wrong message does
    // not hide the others. Failing to write the table or to run the script ends the test, as the
    // following cases would meet the same trouble.
    for (const auto& c : cases) {
        // Puts the broken line itself into the failure output, because the complaint alone would
        // not show which input led to it.
        SCOPED_TRACE(c.line);
        const QString table = dir.path() + u"/bad.tsv"_s;
        QFile f(table);
        // The same file name is used again, so the old content has to go. Without emptying the
        // file, a short line written over a longer one would leave its tail behind, and the script
        // would complain about the wrong thing.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Adds the line break that ends a table line, so the broken part is the one named in the
        // row and not a missing end of line. The text is written as plain bytes, which is enough
        // here because the rows contain nothing but ASCII.
        f.write(QByteArray(c.line) + '\n');
        // Must come before the script starts. QFile holds written data in a buffer, and closing is
        // what passes it on. The script could otherwise read an empty or half-written table.
        f.close();
        // A new process object for each case. Exit code and error output then belong to this run
        // alone, and nothing left over from an earlier one can satisfy the check for the
        // complaint.
        QProcess gen;
        // The distribution's interpreter starts much faster than a version-manager shim.
        const QString python = QFile::exists(u"/usr/bin/python3"_s) ? u"/usr/bin/python3"_s : u"python3"_s;
        // The arguments are the script, the table and the place for the output. They go to the
        // program as a list without a shell, so blanks in a path do no harm. BILVARO_TEST_FIXTURES
        // has to be a string literal, because it is joined with the rest of the path at compile
        // time; the tools folder is found two levels above it.
        gen.start(python, {QStringLiteral(BILVARO_TEST_FIXTURES "/../../tools/gen_l10n.py"), table, dir.path() + u"/out"_s});
        // Waits up to 20 seconds. The result is also false when the process could not be started,
        // so a computer without Python fails here and not at the exit code, which would mean
        // nothing in that case.
        ASSERT_TRUE(gen.waitForFinished(20000));
        // A build step that calls the script can notice a broken table by this code. An error text
        // together with exit code 0 would let the build go on.
        EXPECT_NE(gen.exitCode(), 0);
        // The exit code is not enough by itself, since Python also ends with a non-zero code when
        // a script crashes or cannot be found. The expected words show that the script recognised
        // this particular mistake. They are looked for in the error output, not in the normal one.
        EXPECT_TRUE(gen.readAllStandardError().contains(c.complaint));
    }
}
