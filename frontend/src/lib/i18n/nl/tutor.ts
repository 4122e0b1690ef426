// De Flowcytometrie-tutor (het paneel en de zestien artikelen) en de quiz.
export default {
  categories: {
    fundamentals: "Basisprincipes",
    gating: "Gating",
    compensation: "Compensatie",
    transforms: "Transformaties",
    markersPanels: "Markers en panels",
    qualityControl: "Kwaliteitscontrole",
    analysis: "Analyse",
  },
  panel: {
    title: "Flowcytometrie-tutor",
    search: "Onderwerpen zoeken...",
    allTopics: "Alle onderwerpen",
    resultsFor: { one: '{count} resultaat voor "{query}"', other: '{count} resultaten voor "{query}"' },
    noTopics: "Geen onderwerpen gevonden",
    tryAnother: "Probeer een andere zoekterm",
    back: "Terug naar de onderwerpen",
    related: "Verwante onderwerpen",
    askAi: "Laat de AI dit uitleggen met mijn data",
    askQuestion: 'Leg "{title}" uitgebreider uit, zo mogelijk met mijn huidige data als voorbeeld.',
  },
  quiz: {
    title: "Flowcytometriequiz",
    score: "Score:",
    scoreValue: "{correct}/{total}",
    noFile: "Geen bestand geladen. Open een FCS-bestand om de quiz te starten.",
    heading: "Test uw kennis",
    intro: "Quizvragen die de AI maakt op basis van uw eigen data in {file}. Kies een niveau en een onderwerp om te beginnen.",
    difficulty: "Niveau",
    difficulties: { beginner: "Beginner", intermediate: "Gevorderd", advanced: "Expert" },
    topic: "Onderwerp",
    topics: {
      general: "Algemeen",
      gating: "Gating",
      compensation: "Compensatie",
      transforms: "Transformaties",
      qc: "Kwaliteitscontrole",
      populations: "Populaties",
    },
    generate: "Vraag maken",
    configureFirst: "Configureer eerst een AI-provider in de instellingen.",
    resetScore: "Score op nul zetten",
    noFileLoaded: "Geen bestand geladen. Open eerst een FCS-bestand.",
    noProvider: "Geen AI-provider geconfigureerd.",
    unparsable: "Er kon geen vraag uit het antwoord van de AI worden gehaald. Probeer het opnieuw.",
    generating: "Uw data wordt geanalyseerd en er wordt een vraag opgesteld...",
    question: "Vraag {number}",
    showHint: "Hint tonen",
    hint: "Hint:",
    toolCalls: { one: "{count} toolaanroep gebruikt", other: "{count} toolaanroepen gebruikt" },
    yourAnswer: "Uw antwoord",
    answerPlaceholder: "Typ hier uw antwoord...",
    check: "Antwoord controleren",
    checking: "Controleren...",
    evaluating: "Uw antwoord wordt beoordeeld...",
    changeSettings: "Instellingen wijzigen",
    next: "Volgende vraag",
  },
  articles: {
    whatIsFlowCytometry: {
      title: "Wat is flowcytometrie?",
      summary: "Flowcytometrie meet fysische en chemische eigenschappen van cellen terwijl ze in een vloeistofstroom door een laserbundel gaan.",
      body: `## Hoe het werkt

1. **Monstervoorbereiding**: de cellen worden in vloeistof gesuspendeerd en gekleurd met fluorescente antistoffen of kleurstoffen.
2. **Hydrodynamische focussering**: de sheath-vloeistof zet de cellen op een rij, zodat ze één voor één langs de lasers gaan.
3. **Laserexcitatie**: elke cel kruist een of meer laserbundels.
4. **Detectie**: detectoren vangen het verstrooide licht en de fluorescentie die elke cel uitzendt.
5. **Digitalisering**: elke puls wordt omgezet in getallen — één rij per cel (een *event*), één kolom per parameter.

## De belangrijkste metingen

- **Forward scatter (FSC)**: licht dat langs de bundel wordt verstrooid, hangt samen met de celgrootte.
- **Side scatter (SSC)**: licht dat onder 90° wordt verstrooid, hangt samen met granulariteit en interne complexiteit.
- **Fluorescentie**: licht dat de fluorochromen uitzenden en dat vertelt welke markers een cel draagt.

## Toepassingen

Immunofenotypering, celcyclusanalyse, apoptose en viabiliteit, celsortering, detectie van zeldzame events en klinische diagnostiek zoals de typering van leukemie en CD4-tellingen.

## Typische getallen

Een monster bevat tienduizenden tot miljoenen events; moderne instrumenten meten 10 tot 40 of meer parameters per cel, met duizenden cellen per seconde.`,
    },
    scatterParameters: {
      title: "Forward en side scatter uitgelegd",
      summary: "FSC geeft een indruk van de celgrootte, SSC van de interne complexiteit. Samen scheiden ze de belangrijkste celpopulaties.",
      body: `## Forward scatter (FSC)

Forward scatter is het licht dat onder kleine hoeken langs het laserpad wordt afgebogen. Grotere cellen verstrooien meer licht naar voren, dus FSC is een ruwe maat voor de **grootte**. Het hangt ook af van de brekingsindex en van de vraag of de cel leeft.

## Side scatter (SSC)

Side scatter wordt opgevangen onder ongeveer 90° ten opzichte van de bundel. Het neemt toe met de **granulariteit en interne complexiteit**: granula, een gelobde kern en plooien in het membraan verstrooien allemaal licht opzij.

## Bloedcellen herkennen aan hun scatter

In een FSC-SSC-plot van gelyseerd bloed:

- **Lymfocyten**: lage FSC, lage SSC — een compacte wolk.
- **Monocyten**: hogere FSC, middelmatige SSC.
- **Granulocyten**: hoge SSC door hun granula.
- **Debris en dode cellen**: zeer lage FSC, meestal als eerste uitgesloten.

## FSC-A, FSC-H en FSC-W

Elke puls wordt beschreven door zijn **oppervlak (A)**, zijn **hoogte (H)** en zijn **breedte (W)**. Het oppervlak is de integraal van de puls en de beste maat voor het totale signaal; de hoogte is de piekwaarde. Bij een enkele cel zijn oppervlak en hoogte evenredig, terwijl twee aan elkaar geplakte cellen een langere puls geven met meer oppervlak bij dezelfde hoogte — daarom gebruikt men FSC-A tegen FSC-H om doubletten te vinden.`,
    },
    fluorescencePrinciples: {
      title: "Fluorescentie in de flowcytometrie",
      summary: "Fluorochromen absorberen laserlicht en zenden licht uit met een langere golflengte. Elke detector vangt een bepaald emissiebereik op.",
      body: `## Excitatie en emissie

Een fluorochroom absorbeert licht in zijn **excitatiebereik** en zendt het opnieuw uit met een langere golflengte in zijn **emissiebereik** (de Stokesverschuiving). Elke laser (bijvoorbeeld 405, 488, 561 en 640 nm) exciteert de fluorochromen die bij zijn golflengte absorberen.

## Detectoren en filters

Banddoorlaatfilters sturen elk deel van het spectrum naar een eigen detector, zodat elke detector één emissievenster opvangt — één *kanaal*, zoals FITC of PE.

## Spectrale overlap

Emissiespectra zijn breed: een deel van het licht van een fluorochroom valt in de detectoren van zijn buren. Deze **spillover** wordt gecorrigeerd met compensatie.

## Veelgebruikte fluorochromen

- **FITC** en **Alexa Fluor 488**: blauwe laser, groene emissie.
- **PE**: zeer helder, blauwe of geelgroene laser.
- **APC**: rode laser, helder.
- **Tandemkleurstoffen** (PE-Cy7, APC-Cy7): emissie ver in het rood, maar ze kunnen degraderen.
- **Brilliant Violet**-kleurstoffen: violette laser, veel kleuren.

## Helderheid

De helderheid hangt af van het fluorochroom en van het instrument. PE en APC zijn helder; FITC en Pacific Blue zijn zwakker.

## Tip voor het paneldesign

Geef heldere fluorochromen aan markers met een lage expressie, en zwakke fluorochromen aan markers die overvloedig aanwezig zijn.`,
    },
    gatingBasics: {
      title: "Wat is gating?",
      summary: "Gating is het selecteren van bepaalde celpopulaties door gebieden te tekenen in dotplots of histogrammen.",
      body: `## Waarom gaten?

Een monster is een mengsel van veel celtypen, met debris, dode cellen en doubletten. Met gating houdt u de events die bij de populatie horen die u wilt bestuderen, zodat de statistieken alleen die populatie beschrijven.

## Soorten gates

- **Rechthoek**: een kader op twee parameters.
- **Polygoon**: een vrije vorm voor onregelmatige wolken.
- **Ellips**: een ovaal rond een ronde populatie.
- **Kwadrant**: vier gebieden vanuit één kruispunt, voor twee markers tegelijk (CD4+CD8−, CD4+CD8+ …).
- **Bereik**: een interval op één parameter, getekend in een histogram.

## Een voorbeeld van een hiërarchie

1. Cellen: FSC-A tegen SSC-A, zonder debris.
2. Singlets: FSC-A tegen FSC-H.
3. Levende cellen: negatief voor de viabiliteitskleurstof.
4. T-cellen: CD3+.
5. T-helpercellen en cytotoxische T-cellen: CD4+ en CD8+.

Elke gate wordt **binnen** zijn bovenliggende gate toegepast, dus de percentages zijn relatief ten opzichte van de bovenliggende populatie.

## Goede praktijken

- Begin breed en verfijn stap voor stap.
- Leg de grenzen vast met controles (FMO, ongekleurd), niet alleen op het oog.
- Gebruik dezelfde gates voor alle monsters van één experiment.
- Controleer de gates met back-gating.`,
    },
    doubletDiscrimination: {
      title: "Doubletdiscriminatie (singletgating)",
      summary: "Doubletten zijn twee cellen die als één event worden gemeten. Gebruik FSC-A tegen FSC-H om ze te herkennen en uit te sluiten.",
      body: `## Wat is een doublet?

Als twee cellen tegelijk langs de laser gaan, geven ze één event met ongeveer twee keer zoveel signaal. Een doublet van een CD4+- en een CD8+-cel lijkt op een dubbelpositieve cel die niet bestaat.

## Doubletten herkennen

Zet **FSC-A** (oppervlak) uit tegen **FSC-H** (hoogte):

- **Singlets** liggen op een smalle diagonaal: oppervlak en hoogte nemen samen toe.
- **Doubletten** liggen eronder, naar rechts: hun puls is langer, dus het oppervlak is groter bij dezelfde hoogte.

SSC-A tegen SSC-H, of FSC-H tegen FSC-W, kan als tweede controle dienen.

## De gate plaatsen

Teken een smalle polygoon langs de diagonaal, houd de hoofdpopulatie en laat de events weg die naar een groter oppervlak afdrijven. In de meeste monsters is 85–95% van de cellen singlet.

## Waarom het werkt

De pulshoogte is bereikt zodra een cel volledig in de bundel is, maar het oppervlak blijft groeien zolang de tweede cel passeert.

## De prijs van overslaan

Doubletten blazen dubbelpositieve populaties op, verstoren de celcyclusanalyse (een G1-doublet lijkt op een G2/M-cel) en voegen valse zeldzame events toe.`,
    },
    viabilityGating: {
      title: "Viabiliteitsgating",
      summary: "Dode cellen binden antistoffen aspecifiek. Gebruik viabiliteitskleurstoffen om ze te herkennen en uit te sluiten.",
      body: `## Waarom dode cellen uitsluiten?

Dode en stervende cellen hebben lekke membranen, binden antistoffen aspecifiek en zijn vaak autofluorescent. Ze geven vals-positieve signalen en laten populaties vervagen.

## Soorten viabiliteitskleurstoffen

- **DNA-kleurstoffen die het membraan niet passeren** (propidiumjodide, 7-AAD, DAPI): komen alleen in cellen met een beschadigd membraan. Ze moeten in de buffer blijven en kunnen niet na fixatie worden gebruikt.
- **Aminereactieve (fixeerbare) kleurstoffen**: binden eiwitten; dode cellen, met open membranen, nemen veel meer kleurstof op. Ze overleven fixatie en permeabilisatie.

## De gate plaatsen

1. Gate eerst de cellen en de singlets.
2. Zet de viabiliteitskleurstof uit tegen een scatterparameter of in een histogram.
3. Houd de populatie die negatief (zwak) is voor de kleurstof: dat zijn de levende cellen.
4. Gebruik een door hitte gedode controle om te zien waar dode cellen vallen.

## Verwachte resultaten

Vers bloed is meestal voor meer dan 95% viabel; gekweekte of ontdooide cellen kunnen veel lager uitkomen. Een monster met veel dode cellen verdient een opmerking in het rapport, omdat de overgebleven populaties vertekend kunnen zijn.`,
    },
    gatingHierarchy: {
      title: "Goede praktijken voor de gatinghiërarchie",
      summary: "Een goed opgebouwde gatinghiërarchie levert schone data door artefacten systematisch te verwijderen vóór de fenotypering.",
      body: `## De standaardhiërarchie voor immunofenotypering

1. **Tijd**: verwijder uitschieters en onderbrekingen van de fluïdica (Time tegen een fluorescentiekanaal).
2. **Scatter**: cellen op FSC-A tegen SSC-A, zonder debris.
3. **Singlets**: FSC-A tegen FSC-H.
4. **Viabiliteit**: levende cellen, negatief voor de viabiliteitskleurstof.
5. **Lineage**: CD45+-leukocyten, daarna CD3+-T-cellen, CD19+-B-cellen, CD56+-NK-cellen…
6. **Subsets**: CD4+- en CD8+-T-cellen, memory- en naïeve subsets, enzovoort.

## Kernprincipes

- Verwijder artefacten **vóór** de fenotypering: elke opschoonstap beschermt alle gates eronder.
- Gate op de parameters die de populaties het best scheiden.
- Gebruik FMO-controles (fluorescence minus one) om de grenzen van zwakke markers te plaatsen.
- Geef gates duidelijke namen, bijvoorbeeld "CD4+ T-cellen" in plaats van "Gate 7".

## Back-gating

Toon een eindpopulatie in de plots van haar voorouders. Ligt ze ruim binnen elke bovenliggende gate, dan klopt de hiërarchie; wordt ze afgesneden, dan is een bovenliggende gate te krap.

## Rapporteren

Rapporteer de hele hiërarchie met voor elke populatie het aantal events en het percentage van de bovenliggende populatie, en vermeld met welke controles de grenzen zijn bepaald.`,
    },
    whatIsCompensation: {
      title: "Wat is compensatie?",
      summary: "Compensatie corrigeert de spectrale overlap tussen fluorochromen door de spillover van elke detector af te trekken.",
      body: `## Waarom is het nodig?

De emissie van een fluorochroom bereikt meer dan alleen zijn eigen detector. FITC-licht verschijnt bijvoorbeeld ook in de PE-detector, zodat FITC-heldere cellen PE-positief lijken, zelfs zonder PE.

## Spillover meten

Enkelgekleurde controles — cellen of beads met elk één fluorochroom — laten zien hoeveel van elk fluorochroom in elke detector terechtkomt. Die fractie is de **spillover**.

## Spillover- en compensatiematrix

- De **spillovermatrix** geeft voor elk fluorochroom (rij) de fractie van zijn signaal in elke detector (kolom).
- De **compensatiematrix** is de inverse daarvan.
- FCS-bestanden bevatten vaak de matrix van het instrument in het sleutelwoord \`$SPILLOVER\` of \`$COMP\`.

## Correctie

Door de gemeten waarden van elk event met de compensatiematrix te vermenigvuldigen, krijgt u de waarden die elk fluorochroom alleen zou hebben opgeleverd. Gecompenseerde populaties staan recht ten opzichte van de assen in plaats van schuin te hellen.

## Cruciale regels

1. De controle moet minstens even helder zijn als het monster.
2. Gebruik dezelfde lot van het fluorochroom als in het monster (vooral bij tandemkleurstoffen).
3. Behandel de controle precies zoals het monster.
4. Compenseer voordat u op fluorescentie gaat.`,
    },
    compensationArtifacts: {
      title: "Compensatieartefacten",
      summary: "Over- en ondercompensatie geven kenmerkende artefacten. Leer ze herkennen en verhelpen.",
      body: `## Ondercompensatie

Er wordt te weinig spillover afgetrokken. Cellen die positief zijn voor één marker hellen **schuin omhoog** het naburige kanaal in en lijken ten onrechte dubbelpositief.

## Overcompensatie

Er wordt te veel afgetrokken. Enkelpositieve cellen buigen in het naburige kanaal **onder nul**, en negatieve populaties lijken omlaag geduwd of gesplitst.

## Zo controleert u het

- Bekijk elk paar fluorochromen met sterke overlap in een bivariate plot.
- De mediaan van de positieve populatie in het andere kanaal moet gelijk zijn aan die van de negatieve populatie.
- Vergelijk met de enkelgekleurde controles.

## Spreiding

Zelfs een perfecte compensatie kan de **spreidingsfout** niet wegnemen: de fotonruis van een helder signaal verbreedt na aftrekking het naburige kanaal. Dat is geen fout in de matrix; het beperkt hoe zwak een marker naast een heldere nog kan worden onderscheiden. Kies voor co-expresseerde markers fluorochromen met weinig overlap.

## Veelvoorkomende valkuilen

- Controles die zwakker zijn dan het monster.
- Verschillende lots van tandemkleurstoffen.
- Autofluorescente cellen als controle voor een zwak kanaal.
- De matrix op het oog aanpassen tot een plot er "goed uitziet", in plaats van haar te meten.`,
    },
    transformsOverview: {
      title: "Datatransformaties: lineair, log, logicle",
      summary: "Transformaties schalen de data voor de weergave. Lineair voor scatter, logicle/biexponentieel voor fluorescentie.",
      body: `## Lineair

De waarden zoals gemeten. Het best voor **scatter**parameters, waarvan de populaties een vergelijkbare spreiding over het bereik hebben, en voor DNA-gehalte.

## Logaritmisch

Drukt een groot bereik samen in decaden, zodat zwakke en heldere populaties op één as passen. Nul en negatieve waarden, die compensatie oplevert, kan het niet tonen — die stapelen zich op tegen de as.

## Logicle (biexponentieel)

Lineair rond nul en verder naar buiten logaritmisch. Negatieve waarden na compensatie blijven zichtbaar, en de negatieve populatie ziet eruit als een symmetrische wolk in plaats van een muur tegen de as. Dit is de gebruikelijke keuze voor **gecompenseerde fluorescentie**. De parameters bepalen de bovenkant van de schaal, het aantal decaden en de breedte van het lineaire gebied.

## Arcsinh

De inverse sinus hyperbolicus, lineair bij nul en verder naar buiten logaritmisch, met één cofactor die de lineaire breedte bepaalt. Veel gebruikt voor massacytometrie (cofactor ongeveer 5) en spectrale data (ongeveer 150).

## Wanneer welke?

- Scatter: lineair.
- Gecompenseerde fluorescentie: logicle of arcsinh.
- Ongecompenseerde fluorescentie zonder negatieve waarden: log.

Een transformatie verandert alleen de weergave: gates en statistieken houden de waarden van de data.`,
    },
    commonMarkers: {
      title: "Veelgebruikte oppervlaktemarkers",
      summary: "CD3, CD4, CD8, CD19, CD56 en andere markers kenmerken bepaalde populaties van immuuncellen.",
      body: `## T-cellen

- **CD3**: het T-celreceptorcomplex, op alle T-cellen.
- **CD4**: T-helpercellen (ook zwak op monocyten).
- **CD8**: cytotoxische T-cellen (ook op sommige NK-cellen).
- **CD45RA / CD45RO, CCR7, CD27, CD28**: naïeve, central-memory-, effector-memory- en effectorsubsets.
- **CD25, CD127, FOXP3**: regulatoire T-cellen (CD25 hoog, CD127 laag).

## B-cellen

- **CD19** en **CD20**: B-cellen.
- **CD27**, **IgD**: memory- en naïeve B-cellen.
- **CD38**, **CD138**: plasmablasten en plasmacellen.

## NK-cellen

- **CD56** met **CD16**, op CD3-negatieve cellen: CD56-bright (regulerende) en CD56-dim CD16+ (cytotoxische) NK-cellen.

## Myeloïde cellen

- **CD14**: klassieke monocyten; **CD16** markeert de niet-klassieke.
- **CD11b**, **CD11c**, **CD33**: myeloïde cellen en dendritische cellen.
- **HLA-DR**: antigeenpresenterende cellen.

## Universele markers

- **CD45**: alle leukocyten, helderder op lymfocyten dan op granulocyten.
- Een **viabiliteitskleurstof** hoort in elk panel.`,
    },
    tCellPanel: {
      title: "Panel voor T-celimmunofenotypering",
      summary: "Een basaal T-celpanel toont CD3+-T-cellen en hun CD4+- en CD8+-subsets, met uitsluiting van dode cellen.",
      body: `## Een minimaal 4-kleurenpanel

| Marker | Fluorochroom | Doel |
|---|---|---|
| CD3 | FITC | T-cellen |
| CD4 | PE | T-helpercellen |
| CD8 | APC | cytotoxische T-cellen |
| Viabiliteit | 7-AAD | uitsluiting van dode cellen |

## Een uitgebreid 8-kleurenpanel

Voeg **CD45** (leukocyten), **CD45RA** en **CCR7** (naïeve en memorysubsets) en **CD25** of **CD127** (regulatoire T-cellen) toe, met heldere fluorochromen voor de zwakkere markers.

## Gatingstrategie

1. Cellen op FSC-A tegen SSC-A.
2. Singlets op FSC-A tegen FSC-H.
3. Levende cellen: negatief voor viabiliteit.
4. Lymfocyten, daarna CD3+-T-cellen.
5. CD4 tegen CD8 op de T-cellen: CD4+CD8−, CD4−CD8+, en de kleine dubbelpositieve en dubbelnegatieve groepen.
6. Voor memorysubsets: CD45RA tegen CCR7, op zowel de CD4+- als de CD8+-cellen.

## Verwachte resultaten in bloed van gezonde volwassenen

- T-cellen: ongeveer 60–80% van de lymfocyten.
- CD4+: ongeveer 30–60% van de lymfocyten; CD8+: ongeveer 15–40%.
- CD4/CD8-ratio: grofweg 1 tot 3.

Referentiewaarden verschillen per laboratorium en met de leeftijd; vergelijk met die van uw eigen laboratorium.`,
    },
    panelDesign: {
      title: "Tips voor het ontwerp van antistofpanels",
      summary: "Stem de helderheid van het fluorochroom af op de antigeendichtheid. Beperk de spectrale overlap tussen co-expresseerde markers.",
      body: `## 1. Stem de helderheid af op de expressie

Heldere fluorochromen (PE, APC, BV421) horen bij markers die zwak tot expressie komen of zeldzaam zijn; zwakke fluorochromen (FITC, Pacific Blue) bij overvloedige markers zoals CD3 of CD45.

## 2. Houd overlap weg van co-expresseerde markers

Markers die op dezelfde cellen voorkomen, horen in kanalen die nauwelijks in elkaar overlopen. Markers op verschillende cellen (CD3 en CD19) kunnen zonder bezwaar naburige kanalen delen.

## 3. Let op de spreiding

Spillover van een helder signaal verbreedt na compensatie het naburige kanaal. Zet een zwakke marker waar weinig heldere markers in overlopen, en gebruik de spillover-spreidingsmatrix van het instrument als die er is.

## 4. Plan de controles

- **Compensatiecontroles**: één enkelgekleurde controle per fluorochroom.
- **FMO-controles** (fluorescence minus one): alle kleuringen op één na, om de grens van die marker te plaatsen.
- **Isotypecontroles**: beperkt bruikbaar; FMO-controles zijn meestal beter.
- **Biologische controles**: ongestimuleerde monsters, bekende positieven en negatieven.

## 5. Titreer elke antistof

Test een verdunningsreeks en kies de concentratie met de beste scheiding tussen positieve en negatieve cellen (de hoogste staining index), niet die met het sterkste signaal.`,
    },
    instrumentQc: {
      title: "QC en kalibratie van het instrument",
      summary: "Dagelijkse QC met kalibratiebeads zorgt ervoor dat het instrument in de tijd consistent presteert.",
      body: `## De dagelijkse QC-stappen

1. **Kalibratiebeads**: meet de beads van de fabrikant om na te gaan of de gevoeligheid en resolutie van elke detector binnen de grenzen liggen.
2. **Uitlijning en delay van de lasers**: de variatiecoëfficiënten (CV) van de beads laten zien of de lasers goed zijn uitgelijnd; een stijgende CV wijst op een verkeerde uitlijning.
3. **Fluïdica**: controleer of de stroming stabiel is — geen luchtbellen, verstoppingen of drukwisselingen. Zoek naar een constante eventsnelheid en een vlakke Time-plot.
4. **Gevoeligheid bijhouden**: noteer elke dag de mediane intensiteiten van de beads en de detectorspanningen, zodat drift in een grafiek zichtbaar wordt.

## Standaardiseren over dagen heen

Gebruik elke dag dezelfde doelintensiteiten voor de beads, houd de spanningen binnen een studie vast en meet bij lange studies een referentiemonster mee.

## Wanneer u zich zorgen moet maken

- CV's van de beads duidelijk boven hun gebruikelijke waarden.
- Mediane waarden van de beads die meer dan ongeveer 10% van hun doelwaarden afdrijven.
- Instabiele eventsnelheden of een Time-plot met gaten en uitschieters.
- Een plotselinge verandering na onderhoud, een vervangen laser of nieuwe filters.

Als de QC faalt, herstel dan eerst het instrument voordat u monsters meet: data die op een driftend instrument zijn gemeten, zijn achteraf niet volledig te corrigeren.`,
    },
    mfiInterpretation: {
      title: "MFI: gemiddelde of mediane fluorescentie-intensiteit",
      summary: "De MFI kwantificeert het expressieniveau. De mediaan heeft de voorkeur boven het gemiddelde, omdat ze robuust is tegen uitschieters.",
      body: `## Gemiddelde, mediaan en geometrisch gemiddelde

- **Gemiddelde**: het rekenkundig gemiddelde. Een paar zeer heldere events trekken het omhoog.
- **Mediaan**: de middelste waarde. Robuust tegen uitschieters en scheve verdelingen.
- **Geometrisch gemiddelde**: het gemiddelde van de logaritmen; het werd vroeger gebruikt als benadering van de mediaan van lognormale data, maar het is niet gedefinieerd voor nul of negatieve waarden, en die komen in gecompenseerde data voor.

## Welke gebruiken?

De **mediaan** is de gebruikelijke keuze voor fluorescentie: ze beschrijft de typische cel en wordt niet verstoord door negatieve waarden of uitschieters.

## Wat de MFI u vertelt

De MFI meet **hoeveel** van een marker de cellen dragen, niet hoeveel cellen hem dragen. Twee monsters kunnen hetzelfde percentage positieve cellen hebben met heel verschillende expressieniveaus.

## Let op

- De MFI hangt af van het instrument, de spanningen en het fluorochroom: vergelijk alleen binnen één experiment, of gebruik kalibratiebeads.
- Vermeld altijd welke populatie en welke statistiek u rapporteert.
- Vergelijk de MFI van een gegate populatie, niet die van het hele bestand.

## Staining index

De staining index meet hoe goed een kleuring positieve van negatieve cellen scheidt: (mediaan van de positieven − mediaan van de negatieven) gedeeld door twee keer de standaarddeviatie van de negatieve cellen.`,
    },
    percentPositive: {
      title: "Percentage positief en het plaatsen van gates",
      summary: "Het percentage events binnen een gate hangt sterk af van waar de grens van de gate ligt.",
      body: `## Waarom de grens ertoe doet

Bij populaties die duidelijk gescheiden zijn, verandert een kleine verschuiving van de gate weinig. Bij een continuüm van zwakke expressie kan een verschoven grens het percentage een veelvoud groter of kleiner maken.

## Grenzen bepalen met controles

- **FMO-controles**: het monster, gekleurd met alle markers op één na, laat zien waar de negatieve cellen voor die marker in het volledige panel ophouden, inclusief de spreiding van de andere fluorochromen. Dit is de beste leidraad voor zwakke markers.
- **Isotypecontroles**: schatten aspecifieke binding, maar verschillen op veel punten van de echte antistof; gebruik ze met voorzichtigheid.
- **Biologische controles**: ongestimuleerde tegenover gestimuleerde cellen, of bekende positieve en negatieve populaties in hetzelfde monster.

## Veelvoorkomende valkuilen

- De gate plaatsen op een ongekleurde controle, wat de spreiding in het volledige panel negeert.
- Gates van monster tot monster op het oog verschuiven.
- Percentages van het hele bestand rapporteren in plaats van de bovenliggende populatie.
- Te weinig events: onder ongeveer 100 events in een gate is het percentage zeer onzeker.

## Rapporteren

Rapporteer het percentage met zijn bovenliggende populatie ("45% van de CD3+-T-cellen"), het aantal events, en hoe de grens is bepaald.`,
    },
  },
};
