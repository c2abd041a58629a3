/*
 * Holds the texts of the built-in example picture books and hands them out as one read-only list.
 * Five builder functions each fill a DemoStory from German literals, taking the hero from rasko()
 * and the style from demoStylePrompt, and demoStories() collects the results on its first call.
 * Scenes and titles are parallel lists matched by position, so an edit to one must be carried to
 * the other. The two DemoStory methods read them: story() joins the scene texts and sceneTitle()
 * looks up a title with a bounds check.
 */
#include "models/demo_stories.h"

#include <QStringList>

// Uses just the text of each scene, not its picture idea or title. Without scenes the list stays
// empty and the join gives an empty string.
QString DemoStory::story() const
{
    QStringList texts;
    // A scene with an empty text is still appended, so the texts A, empty and B end up with four
    // line breaks between A and B.
    for (const DemoScene& s : scenes)
        texts.append(s.text);
    // The separator goes between entries and not after the last, so six scenes give five
    // separators and no trailing line breaks.
    return texts.join(QStringLiteral("\n\n"));
}

// Accepts any int, so a caller can walk the scenes even where fewer titles are stored. With six
// titles, index 5 gives the last one, while 6 and -1 give an empty string.
QString DemoStory::sceneTitle(int index) const
{
    // Both bounds are tested before the subscript, because QList's operator[] requires a valid
    // position.
    return index >= 0 && index < sceneTitles.size() ? sceneTitles[index] : QString();
}

namespace {

// The one description of the hero that all the stories share. Scene ideas repeat parts of it in
// their own words, such as the wiry coat in duckStory() or the black tail in mouseStory() and
// squirrelStory(), so a change here has to be carried there by hand. The literal's pieces are
// joined without a gap, so the space at the end of the first keeps the words apart.
const QString raskoLook = QStringLiteral(
    "ein neugieriger Abenteuer-Rauhaardackel mit graubraunem, drahtigem Fell, hellen Pfoten, braunen Ohren und "
    "schwarzem Schwanz");

// Gives every story its own entry for the hero, with the same name and look each time.
DemoCharacter rasko()
{
    // Filled by position: name, description, isProtagonist. The other characters in the stories
    // pass false, so each story has exactly one protagonist as long as rasko() is listed once in
    // it.
    return {QStringLiteral("Rasko"), raskoLook, true};
}

// Fills the duck story field by field and returns it by value. The other builders follow the same
// pattern; a new one also has to be added to the list in demoStories() to be offered.
DemoStory duckStory()
{
    // Starts with empty strings and lists, so a field left out below would stay empty without a
    // compiler error.
    DemoStory s;
    s.title = QStringLiteral("Rasko und die freche Ente");
    s.summary = QStringLiteral("Beim Stand-Up-Paddeln auf dem Weissensee jagt Rasko einer frechen Ente hinterher.");
    s.setting = QStringLiteral("Ein sonniger Sommertag am Weissensee bei Kieselbrunn");
    s.stylePrompt = demoStylePrompt;
    // Each entry holds the picture idea first and the read-aloud text second. Both are QStrings,
    // so swapping them would still compile. Spoken lines use typographic quotes, which are
    // ordinary characters in a literal; a plain double quote would need a backslash.
    s.scenes = {
        {QStringLiteral("Rasko, ein Rauhaardackel mit graubraunem, drahtigem Fell und hellen Pfoten, hüpft aufgeregt am "
                        "schilfigen Seeufer auf und ab. Im Hintergrund glitzert der türkisblaue Weissensee in der "
                        "Morgensonne."),
         QStringLiteral("An einem sonnigen Sommermorgen kam Rasko mit Herrchen an den Weissensee. Das Wasser glitzerte, "
                        "und Rasko wedelte so wild mit dem Schwanz, dass er fast umfiel.")},
        {QStringLiteral("Herrchen steht auf einem bunten SUP-Board, Rasko sitzt vorne an der Spitze und hält die Nase in "
                        "den Wind. Ruhiges, türkisfarbenes Wasser, grüne Ufer und ein heller Himmel."),
         QStringLiteral("Herrchen legte das lange Paddle-Board ins Wasser, und Rasko sprang als Erster hinauf. Wackelig "
                        "glitten die beiden hinaus auf den See.")},
        {QStringLiteral("Eine Ente mit glänzend grünem Kopf schwimmt dicht neben dem Board und schnattert frech. Rasko "
                        "stellt die braunen Ohren auf und starrt sie mit großen Augen an."),
         QStringLiteral("Plötzlich paddelte eine Ente heran und schnatterte ganz frech. „Quak, du fängst mich nie!“, "
                        "schien sie zu rufen.")},
        {QStringLiteral("Rasko springt mit ausgestreckten Pfoten vom SUP-Board, die Ohren fliegen, Wassertropfen "
                        "glitzern in der Sonne. Herrchen hebt erschrocken die Arme."),
         QStringLiteral("Das ließ sich Rasko nicht zweimal sagen. Mit einem mutigen Sprung platschte er ins Wasser.")},
        {QStringLiteral("Rasko paddelt mit allen vier Pfoten hinter der Ente her, die flatternd vor ihm davonschwimmt. "
                        "Wellen kräuseln sich um die beiden, das Ufer mit dem Holzsteg ist nah."),
         QStringLiteral("Rasko paddelte, so schnell er konnte, doch die Ente war immer einen Flügelschlag voraus. "
                        "Schnatternd flog sie schließlich davon.")},
        {QStringLiteral("Am Holzsteg schüttelt sich Rasko, sodass die Tropfen in alle Richtungen spritzen. Herrchen "
                        "lacht und hält ein Handtuch bereit, die Abendsonne färbt den See golden."),
         QStringLiteral("Pitschnass kletterte Rasko auf den Steg und schüttelte sich kräftig. Herrchen lachte, und Rasko "
                        "war der glücklichste Dackel am ganzen See.")},
    };
    // One title per scene, in scene order: index 3, Der mutige Sprung, belongs to the fourth
    // scene, in which Rasko leaps off the board. A scene inserted above without a title here would
    // shift the later titles onto the wrong scenes.
    s.sceneTitles = {QStringLiteral("Aufregung am Seeufer"), QStringLiteral("An Bord des Paddle-Boards"),
                     QStringLiteral("Die freche Ente"), QStringLiteral("Der mutige Sprung"),
                     QStringLiteral("Die Verfolgungsjagd"), QStringLiteral("Pitschnass und glücklich")};
    // The ideas and texts call the duck simply Ente, so the name Freche Ente does not occur in
    // them word for word.
    s.characters = {
        rasko(),
        {QStringLiteral("Herrchen"),
         QStringLiteral("Raskos fröhliches Herrchen, das gern auf dem Weissensee Stand-Up paddelt"), false},
        {QStringLiteral("Freche Ente"),
         QStringLiteral("eine vorlaute Ente mit glänzend grünem Kopf, die gern schnattert und neckt"), false},
    };
    // The jetty seen in scenes five and six is described as part of the Seeufer and has no entry
    // of its own.
    s.places = {
        {QStringLiteral("Weissensee"),
         QStringLiteral("ein glitzernder, türkisblauer Bergsee mit grünen Ufern bei Kieselbrunn")},
        {QStringLiteral("Seeufer"), QStringLiteral("ein schilfiges Ufer mit kleinem Holzsteg am Weissensee")},
    };
    s.objects = {{QStringLiteral("SUP-Board"),
                  QStringLiteral("ein langes, wackeliges Stand-Up-Paddle-Board aus buntem Kunststoff")}};
    return s;
}

// Built like duckStory(), with a cast of three dogs. The puppy in the fifth scene has no character
// entry, so just that scene describes it.
DemoStory bigStory()
{
    DemoStory s;
    s.title = QStringLiteral("Rasko will groß sein");
    s.summary = QStringLiteral(
        "Rasko bewundert große Hunde mit Schlappohren und lernt, dass Mut wichtiger ist als Größe.");
    s.setting = QStringLiteral("Eine Hundewiese in Kieselbrunn im Tannmoor");
    s.stylePrompt = demoStylePrompt;
    // The second idea describes Goldi without her name, which comes from that scene's text. Later
    // ideas use the name alone, so the scenes depend on their order.
    s.scenes = {
        {QStringLiteral("Rasko, der kleine graubraune Rauhaardackel, steht vor einem Spiegel im Flur und streckt sich "
                        "auf die Zehenspitzen. Warmes Morgenlicht fällt durch das Fenster."),
         QStringLiteral("Rasko stand vor dem Spiegel und reckte sich, so hoch er konnte. Er wünschte sich nichts mehr, "
                        "als so groß zu sein wie die Hunde auf der Wiese.")},
        {QStringLiteral("Auf einer sonnigen Hundewiese trifft Rasko eine große, goldene Hündin mit langen Schlappohren. "
                        "Rasko schaut mit großen Augen zu ihr hinauf."),
         QStringLiteral("Auf der Hundewiese traf er Goldi, eine große Hündin mit wunderschönen Schlappohren. Rasko "
                        "staunte, wie weit sie über das Gras sehen konnte.")},
        {QStringLiteral("Goldi liegt im Gras und flüstert Rasko etwas ins Ohr, ein Schmetterling tanzt über den beiden. "
                        "Im Hintergrund die roten Dächer von Kieselbrunn."),
         QStringLiteral("Goldi beugte sich zu ihm hinunter und verriet ihm ein Geheimnis. „Auch große Hunde haben "
                        "manchmal Angst“, flüsterte sie.")},
        {QStringLiteral("Rasko versucht, auf einem umgestürzten Baumstamm zu balancieren, um größer zu wirken, und "
                        "purzelt lustig ins Gras. Der kräftige Hund Bruno schaut verdutzt zu."),
         QStringLiteral("Trotzdem wollte Rasko groß sein und kletterte auf einen Baumstamm. Doch er stolperte und "
                        "kullerte wie ein Ball ins weiche Gras.")},
        {QStringLiteral("Ein kleiner Welpe ist in einem Graben stecken geblieben, Bruno traut sich nicht hinein. Rasko "
                        "kriecht mutig durch das enge Loch, die Ohren voller Erde."),
         QStringLiteral("Da fiepte ein Welpe in einem engen Graben, und der große Bruno passte nicht hinein. Rasko "
                        "zwängte sich mutig hindurch und half dem Kleinen heraus.")},
        {QStringLiteral("Alle Hunde der Wiese umringen Rasko und wedeln mit den Schwänzen, Goldi lächelt. Die Abendsonne "
                        "taucht das Tannmoor in goldenes Licht."),
         QStringLiteral("Alle Hunde jubelten Rasko zu. Von da an wusste er, dass ein mutiges Herz viel größer ist als "
                        "lange Beine.")},
    };
    s.sceneTitles = {QStringLiteral("Raskos großer Traum"), QStringLiteral("Begegnung mit Goldi"),
                     QStringLiteral("Goldis Geheimnis"), QStringLiteral("Stolpern wie ein Riese"),
                     QStringLiteral("Ein mutiges Herz"), QStringLiteral("Der mutigste Dackel im Tannmoor")};
    // Bruno's sturdy build has to agree with the fifth scene's text, where he does not fit into
    // the ditch.
    s.characters = {
        rasko(),
        {QStringLiteral("Goldi"),
         QStringLiteral("eine große, sanfte Golden-Retriever-Hündin mit langen goldenen Schlappohren"), false},
        {QStringLiteral("Bruno"), QStringLiteral("ein kräftiger, etwas tollpatschiger Berner Sennenhund mit dunklem Fell"),
         false},
    };
    // Kieselbrunn is listed again in collarStory() with other wording, so a place name is unique
    // within its story but not across the whole list.
    s.places = {
        {QStringLiteral("Hundewiese"),
         QStringLiteral("eine weite, sonnige Wiese mit Gänseblümchen, Baumstämmen und einem kleinen Graben")},
        {QStringLiteral("Kieselbrunn"),
         QStringLiteral("ein gemütliches Dorf mit roten Dächern und krummen Gassen im Tannmoor")},
    };
    s.objects = {{QStringLiteral("Spiegel"), QStringLiteral("ein großer, alter Spiegel mit Holzrahmen im Flur")}};
    return s;
}

// Has the smallest cast of the five stories, two characters, and two objects where the others have
// one.
DemoStory mouseStory()
{
    DemoStory s;
    s.title = QStringLiteral("Rasko und das geheimnisvolle Mauseloch");
    s.summary = QStringLiteral("Beim Buddeln nach Mäusen findet Rasko eine neue Freundin: die Maus Frieda.");
    s.setting = QStringLiteral("Ein Garten im Tannmoor an einem warmen Frühlingsmorgen");
    s.stylePrompt = demoStylePrompt;
    // The number of sunflower seeds, three, is written in the sixth idea, text and title and in
    // the object entry, so changing it takes four edits.
    s.scenes = {
        {QStringLiteral("Rasko schnüffelt mit der Nase dicht am Boden an einem kleinen Loch neben dem Holzzaun. Im "
                        "Garten blühen Tulpen, der Morgentau glitzert."),
         QStringLiteral("An einem warmen Frühlingsmorgen entdeckte Rasko ein kleines Loch am Gartenzaun. Es roch "
                        "geheimnisvoll nach Maus.")},
        {QStringLiteral("Rasko buddelt mit allen vier Pfoten, Erde fliegt in hohem Bogen hinter ihm durch die Luft. Sein "
                        "schwarzer Schwanz wedelt wild."),
         QStringLiteral("Sofort begann Rasko zu buddeln, dass die Erde nur so flog. Tiefer und tiefer grub er mit allen "
                        "Pfoten.")},
        {QStringLiteral("Aus dem Loch schaut ein winziges, rosa Mäusenäschen mit langen Schnurrhaaren hervor. Rasko "
                        "hält erstaunt inne, ein Erdkrümel auf der Nase."),
         QStringLiteral("Plötzlich schaute ein winziges Näschen aus dem Loch. Es gehörte der Maus Frieda, und sie "
                        "zitterte ein bisschen.")},
        {QStringLiteral("Rasko und die kleine graue Maus Frieda berühren sich vorsichtig mit den Nasen. Sonnenstrahlen "
                        "fallen durch die Blätter auf die beiden."),
         QStringLiteral("Rasko legte sich ganz flach hin und wedelte freundlich. „Ich tu dir nichts“, sagte er leise, "
                        "und Frieda stupste ihn mit ihrer Nase an.")},
        {QStringLiteral("Ein Blick in den Mäusetunnel unter der Erde: gemütliche Gänge mit Wurzeln, kleinen Kammern und "
                        "Moos. Frieda zeigt Rasko stolz ihr Zuhause."),
         QStringLiteral("Frieda zeigte Rasko ihren Tunnel mit vielen Gängen und Kammern. Es war der schönste Tunnel, den "
                        "er je gesehen hatte.")},
        {QStringLiteral("Rasko und Frieda sitzen nebeneinander am Zaun und teilen sich drei Sonnenblumenkerne. Die "
                        "Sonne steht hoch über dem blühenden Garten."),
         QStringLiteral("Zum Abschied schenkte Frieda ihm drei Sonnenblumenkerne. Seitdem buddelt Rasko nie mehr nach "
                        "Mäusen, sondern besucht seine Freundin.")},
    };
    // Index 2, Friedas Näschen, goes with the scene whose text first names the mouse. Placed
    // earlier, it would name her too soon.
    s.sceneTitles = {QStringLiteral("Eine geheimnisvolle Spur"), QStringLiteral("Buddeln mit allen Pfoten"),
                     QStringLiteral("Friedas Näschen"), QStringLiteral("Nase an Nase"),
                     QStringLiteral("Der schönste Tunnel"), QStringLiteral("Drei Sonnenblumenkerne")};
    s.characters = {
        rasko(),
        {QStringLiteral("Frieda"),
         QStringLiteral("eine kleine, graue Maus mit rosa Näschen, langen Schnurrhaaren und runden Ohren"), false},
    };
    // This Garten is in spring, in step with the setting and the tulips in the first idea. The one
    // in squirrelStory() is in autumn.
    s.places = {
        {QStringLiteral("Garten"),
         QStringLiteral("ein blühender Frühlingsgarten mit Tulpen, Gemüsebeeten und einem alten Holzzaun")},
        {QStringLiteral("Mäusetunnel"),
         QStringLiteral("ein verzweigter Tunnel unter der Erde mit Wurzeln, Moos und gemütlichen Kammern")},
    };
    s.objects = {
        {QStringLiteral("Holzzaun"), QStringLiteral("ein verwitterter, niedriger Zaun aus grauen Holzlatten")},
        {QStringLiteral("Sonnenblumenkerne"), QStringLiteral("drei gestreifte Sonnenblumenkerne, Friedas größter Schatz")},
    };
    return s;
}

// The collar is made, worn, broken and mended in turn, so these scenes cannot be reordered without
// rewriting their texts.
DemoStory collarStory()
{
    DemoStory s;
    s.title = QStringLiteral("Raskos funkelndes Halsband");
    s.summary = QStringLiteral(
        "Frauchen bastelt Rasko ein prächtiges Halsband, mit dem er stolz durch Kieselbrunn spaziert.");
    // The rain carries through the scenes: it falls in the first, eases in the third and gives way
    // to sun in the sixth, so other weather means editing those too.
    s.setting = QStringLiteral("Kieselbrunn im Tannmoor an einem regnerischen Nachmittag");
    s.stylePrompt = demoStylePrompt;
    s.scenes = {
        {QStringLiteral("Frauchen sitzt am Basteltisch voller bunter Perlen, Bänder und Knöpfe, draußen prasselt Regen "
                        "ans Fenster. Rasko legt neugierig die Pfoten auf die Tischkante."),
         QStringLiteral("Es regnete in Kieselbrunn, und Frauchen setzte sich an den Basteltisch. Rasko schaute neugierig "
                        "zu, wie sie bunte Perlen sortierte.")},
        {QStringLiteral("Frauchen legt Rasko ein Halsband mit glitzernden, bunten Perlen um. Das Licht der Lampe lässt "
                        "die Perlen funkeln, Rasko hebt stolz den Kopf."),
         QStringLiteral("Bald war das schönste Halsband der Welt fertig. Als Frauchen es Rasko umlegte, funkelte es wie "
                        "ein Regenbogen.")},
        {QStringLiteral("Rasko stolziert mit erhobenem Kopf durch die nassen Gassen von Kieselbrunn, die Perlen glänzen. "
                        "Pfützen spiegeln die roten Dächer."),
         QStringLiteral("Als der Regen nachließ, spazierte Rasko stolz durch Kieselbrunn. Bei jedem Schritt klimperten "
                        "die Perlen leise.")},
        {QStringLiteral("Der freundliche, ältere Herr Huber mit Hut und Regenschirm beugt sich zu Rasko hinunter und "
                        "bewundert das Halsband."),
         QStringLiteral("An der Ecke traf er Herrn Huber, der gerade seinen Schirm zuklappte. „So ein feiner Hund!“, "
                        "rief er und lachte.")},
        {QStringLiteral("Der Faden des Halsbands ist gerissen, bunte Perlen kullern über das Kopfsteinpflaster. Rasko "
                        "schaut traurig mit hängenden Ohren."),
         QStringLiteral("Doch plötzlich riss der Faden, und die Perlen kullerten über das Pflaster. Rasko ließ traurig "
                        "die Ohren hängen.")},
        {QStringLiteral("Herr Huber und Rasko sammeln die Perlen ein, zu Hause fädelt Frauchen sie am Basteltisch neu "
                        "auf. Draußen scheint wieder die Sonne."),
         QStringLiteral("Herr Huber half ihm, jede Perle einzusammeln. Zu Hause fädelte Frauchen sie auf einen starken "
                        "Faden, und das Halsband funkelte schöner als je zuvor.")},
    };
    // The neighbour's name is inflected here and in the fourth scene's text, Herrn instead of
    // Herr, so neither matches his character name letter for letter.
    s.sceneTitles = {QStringLiteral("Frauchen bastelt"), QStringLiteral("Das schönste Halsband"),
                     QStringLiteral("Stolz durch Kieselbrunn"), QStringLiteral("Begegnung mit Herrn Huber"),
                     QStringLiteral("Die verlorenen Perlen"), QStringLiteral("Neu aufgefädelt")};
    s.characters = {
        rasko(),
        {QStringLiteral("Frauchen"),
         QStringLiteral("Raskos liebevolles Frauchen mit lockigem Haar, das gern mit bunten Perlen bastelt"), false},
        {QStringLiteral("Herr Huber"),
         QStringLiteral("ein freundlicher älterer Nachbar mit grauem Schnurrbart, Hut und großem Regenschirm"), false},
    };
    // The puddles in the village description fit this story's rain; bigStory() describes the same
    // village without them.
    s.places = {
        {QStringLiteral("Kieselbrunn"),
         QStringLiteral("ein gemütliches Dorf mit Kopfsteinpflaster, roten Dächern und glänzenden Pfützen")},
        {QStringLiteral("Basteltisch"),
         QStringLiteral("ein Holztisch am Fenster voller Perlen, Bänder, Knöpfe und kleiner Schachteln")},
    };
    s.objects = {{QStringLiteral("Halsband"),
                  QStringLiteral("ein selbst gebasteltes Halsband mit bunten, glitzernden Perlen")}};
    return s;
}

// The texts name Flitz in scene one and Mimi in scene three, and the ideas use both names from
// scene four on.
DemoStory squirrelStory()
{
    DemoStory s;
    s.title = QStringLiteral("Rasko auf Eichhörnchen-Jagd");
    // The space at the end of the first piece separates und from gewinnt once the literals are
    // joined.
    s.summary = QStringLiteral("Rasko bellt einem frechen Eichhörnchen und einer spöttischen Katze hinterher – und "
                               "gewinnt zwei Freunde.");
    s.setting = QStringLiteral("Ein Garten am Rande von Kieselbrunn im Tannmoor");
    s.stylePrompt = demoStylePrompt;
    s.scenes = {
        {QStringLiteral("Ein rotbraunes Eichhörnchen mit buschigem Schwanz sitzt auf einem Ast des Walnussbaums und "
                        "knabbert an einer Nuss. Unten im Herbstgarten schaut Rasko gebannt nach oben."),
         QStringLiteral("Im Walnussbaum saß ein freches Eichhörnchen namens Flitz. Es knabberte eine Nuss und ließ die "
                        "Schalen auf Raskos Kopf fallen.")},
        {QStringLiteral("Rasko steht mit den Vorderpfoten am Baumstamm und bellt laut nach oben, die Ohren fliegen. "
                        "Buntes Herbstlaub wirbelt um ihn herum."),
         QStringLiteral("Rasko stellte sich an den Stamm und bellte, so laut er konnte. Doch Flitz kicherte nur und "
                        "sprang einen Ast höher.")},
        {QStringLiteral("Auf der Gartenmauer liegt eine getigerte Katze und blinzelt spöttisch zu Rasko hinunter. Ihre "
                        "Schwanzspitze zuckt, die Abendsonne wärmt die Steine."),
         QStringLiteral("Auf der Mauer lag die Katze Mimi und gähnte. „Du kriegst ihn nie“, miaute sie spöttisch.")},
        {QStringLiteral("Rasko jagt im Kreis um den Walnussbaum, Flitz springt von Ast zu Ast, Mimi hüpft von der Mauer. "
                        "Blätter und Nüsse fliegen durch die Luft."),
         QStringLiteral("Da gab es einen großen Wirbel im Garten. Rasko rannte im Kreis, Flitz sprang hin und her, und "
                        "sogar Mimi machte mit.")},
        {QStringLiteral("Rasko steckt kopfüber in einem großen, bunten Laubhaufen, nur sein schwarzer Schwanz und die "
                        "Hinterpfoten schauen heraus. Flitz und Mimi lachen."),
         QStringLiteral("Mit einem Satz landete Rasko kopfüber im Laubhaufen. Nur sein Schwanz schaute noch heraus, und "
                        "alle mussten lachen.")},
        {QStringLiteral("Rasko, Flitz und Mimi sitzen zusammen auf dem Laubhaufen unter dem Walnussbaum und teilen sich "
                        "Nüsse. Warmes, goldenes Herbstlicht."),
         QStringLiteral("Rasko schüttelte das Laub ab und lachte mit. Seitdem spielen die drei jeden Nachmittag "
                        "zusammen unter dem Walnussbaum.")},
    };
    // Six titles for six scenes, so sceneTitle(5) gives Zwei neue Freunde and sceneTitle(6) an
    // empty string.
    s.sceneTitles = {QStringLiteral("Das freche Eichhörnchen"), QStringLiteral("Bell, bell, bell!"),
                     QStringLiteral("Die spöttische Katze"), QStringLiteral("Großer Wirbel im Garten"),
                     QStringLiteral("Kopfüber im Laub"), QStringLiteral("Zwei neue Freunde")};
    s.characters = {
        rasko(),
        {QStringLiteral("Flitz"),
         QStringLiteral("ein flinkes, rotbraunes Eichhörnchen mit buschigem Schwanz und Pinselohren"), false},
        {QStringLiteral("Mimi"),
         QStringLiteral("eine getigerte Katze mit grünen Augen, die gern auf der Gartenmauer döst"), false},
    };
    s.places = {
        {QStringLiteral("Garten"),
         QStringLiteral("ein herbstlicher Garten mit Steinmauer und buntem Laub am Rande von Kieselbrunn")},
        {QStringLiteral("Walnussbaum"), QStringLiteral("ein alter, knorriger Walnussbaum mit weit ausladenden Ästen")},
    };
    s.objects = {{QStringLiteral("Laubhaufen"),
                  QStringLiteral("ein großer, raschelnder Haufen aus roten, gelben und braunen Blättern")}};
    return s;
}

} // namespace

// Returns a reference to one shared list, so later calls build and copy nothing. The list is
// const, so a caller that wants to change a story has to copy it first.
const QList<DemoStory>& demoStories()
{
    // Built on the first call, and the language ensures that concurrent first calls build it just
    // once. The builders' order sets the list positions: a story put in front would move the duck
    // story from index 0 to 1.
    static const QList<DemoStory> stories{duckStory(), bigStory(), mouseStory(), collarStory(), squirrelStory()};
    return stories;
}
