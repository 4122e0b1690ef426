// Vejlederen i flowcytometri (panelet og dets seksten artikler) og quizzen.
export default {
  categories: {
    fundamentals: "Grundbegreber",
    gating: "Gating",
    compensation: "Kompensation",
    transforms: "Transformationer",
    markersPanels: "Markører og paneler",
    qualityControl: "Kvalitetskontrol",
    analysis: "Analyse",
  },
  panel: {
    title: "Vejleder i flowcytometri",
    search: "Søg i emner...",
    allTopics: "Alle emner",
    resultsFor: { one: "{count} resultat for »{query}«", other: "{count} resultater for »{query}«" },
    noTopics: "Ingen emner fundet",
    tryAnother: "Prøv et andet søgeord",
    back: "Tilbage til emnerne",
    related: "Relaterede emner",
    askAi: "Bed AI forklare dette med mine data",
    askQuestion: "Forklar »{title}« mere indgående, gerne med mine aktuelle data som eksempler.",
  },
  quiz: {
    title: "Quiz i flowcytometri",
    score: "Point:",
    scoreValue: "{correct}/{total}",
    noFile: "Ingen fil indlæst. Åbn en FCS-fil for at starte quizzen.",
    heading: "Test din viden",
    intro: "AI-genererede quizspørgsmål ud fra dine egne data i {file}. Vælg sværhedsgrad og emne for at begynde.",
    difficulty: "Sværhedsgrad",
    difficulties: { beginner: "Begynder", intermediate: "Øvet", advanced: "Avanceret" },
    topic: "Emne",
    topics: {
      general: "Generelt",
      gating: "Gating",
      compensation: "Kompensation",
      transforms: "Transformationer",
      qc: "Kvalitetskontrol",
      populations: "Populationer",
    },
    generate: "Lav et spørgsmål",
    configureFirst: "Konfigurer først en AI-udbyder i indstillingerne.",
    resetScore: "Nulstil point",
    noFileLoaded: "Ingen fil indlæst. Åbn først en FCS-fil.",
    noProvider: "Der er ikke konfigureret nogen AI-udbyder.",
    unparsable: "Spørgsmålet kunne ikke læses ud af AI-svaret. Prøv igen.",
    generating: "Analyserer dine data og formulerer et spørgsmål...",
    question: "Spørgsmål {number}",
    showHint: "Vis et hint",
    hint: "Hint:",
    toolCalls: { one: "{count} værktøjskald brugt", other: "{count} værktøjskald brugt" },
    yourAnswer: "Dit svar",
    answerPlaceholder: "Skriv dit svar her...",
    check: "Kontrollér svaret",
    checking: "Kontrollerer...",
    evaluating: "Vurderer dit svar...",
    changeSettings: "Skift indstillinger",
    next: "Næste spørgsmål",
  },
  articles: {
    whatIsFlowCytometry: {
      title: "Hvad er flowcytometri?",
      summary: "Flowcytometri måler fysiske og kemiske egenskaber ved celler, mens de strømmer i en væskestrøm gennem en laserstråle.",
      body: `## Sådan virker det

1. **Prøveforberedelse**: cellerne opslæmmes i væske og farves med fluorescerende antistoffer eller farvestoffer.
2. **Hydrodynamisk fokusering**: kappevæsken (sheath) stiller cellerne på række, så de passerer laserne én ad gangen.
3. **Laserbelysning**: hver celle krydser en eller flere laserstråler.
4. **Detektion**: detektorerne opsamler det spredte lys og den fluorescens, hver celle udsender.
5. **Digitalisering**: hver puls bliver til tal – én række pr. celle (en *hændelse*), én kolonne pr. parameter.

## Vigtige målinger

- **Fremadspredning (FSC)**: lys spredt langs strålen, relateret til cellens størrelse.
- **Sidespredning (SSC)**: lys spredt i 90°, relateret til granularitet og indre kompleksitet.
- **Fluorescens**: lys fra fluorokromerne, som viser, hvilke markører en celle bærer.

## Anvendelser

Immunfænotypning, cellecyklusanalyse, apoptose og viabilitet, cellesortering, påvisning af sjældne hændelser og klinisk diagnostik som typebestemmelse af leukæmi og CD4-tælling.

## Typiske tal

En prøve indeholder fra titusinder til millioner af hændelser; moderne instrumenter måler 10 til 40 eller flere parametre pr. celle ved tusinder af celler i sekundet.`,
    },
    scatterParameters: {
      title: "Fremad- og sidespredning forklaret",
      summary: "FSC afspejler cellestørrelse og SSC indre kompleksitet. Sammen adskiller de de vigtigste cellepopulationer.",
      body: `## Fremadspredning (FSC)

Fremadspredning er lys, der afbøjes i små vinkler langs laserens bane. Større celler spreder mere lys fremad, så FSC er et groft mål for **størrelse**. Den afhænger også af brydningsindekset og af, om cellen er levende.

## Sidespredning (SSC)

Sidespredning opsamles i ca. 90° i forhold til strålen. Den stiger med **granularitet og indre kompleksitet**: granula, en lappet kerne og foldninger af membranen spreder alle lys til siden.

## Genkendelse af blodceller ud fra spredning

I et FSC-mod-SSC-plot af lyseret blod:

- **Lymfocytter**: lav FSC, lav SSC – en tæt klynge.
- **Monocytter**: højere FSC, mellemhøj SSC.
- **Granulocytter**: høj SSC fra deres granula.
- **Debris og døde celler**: meget lav FSC, udelukkes som regel først.

## FSC-A mod FSC-H mod FSC-W

Hver puls beskrives ved sit **areal (A)**, sin **højde (H)** og sin **bredde (W)**. Arealet er pulsens integral og det bedste mål for det samlede signal; højden er dens top. For en enkelt celle står areal og højde i forhold til hinanden, mens to celler, der hænger sammen, giver en længere puls med større areal ved samme højde – derfor bruges FSC-A mod FSC-H til at finde dubletter.`,
    },
    fluorescencePrinciples: {
      title: "Fluorescens i flowcytometri",
      summary: "Fluorokromer absorberer laserlys og udsender ved længere bølgelængder. Hver detektor opfanger et bestemt emissionsområde.",
      body: `## Excitation og emission

En fluorokrom absorberer lys i sit **excitationsområde** og udsender det igen ved en længere bølgelængde i sit **emissionsområde** (Stokes-forskydningen). Hver laser (for eksempel 405, 488, 561 og 640 nm) exciterer de fluorokromer, der absorberer ved dens bølgelængde.

## Detektorer og filtre

Båndpasfiltre sender hver del af spektret til sin egen detektor, så hver detektor opsamler ét emissionsvindue – én *kanal*, som FITC eller PE.

## Spektralt overlap

Emissionsspektre er brede: en del af en fluorokroms lys lander i naboernes detektorer. Dette **spillover** korrigeres med kompensation.

## Almindelige fluorokromer

- **FITC** og **Alexa Fluor 488**: blå laser, grøn emission.
- **PE**: meget lysstærk, blå eller gulgrøn laser.
- **APC**: rød laser, lysstærk.
- **Tandemfarvestoffer** (PE-Cy7, APC-Cy7): lang emission, men de kan nedbrydes.
- **Brilliant Violet**-farvestoffer: violet laser, mange farver.

## Lysstyrke

Lysstyrken afhænger af fluorokromen og instrumentet. PE og APC er lysstærke; FITC og Pacific Blue er svagere.

## Tip til paneldesign

Giv lysstærke fluorokromer til markører med lavt udtryk og svage fluorokromer til markører, der findes i rigelig mængde.`,
    },
    gatingBasics: {
      title: "Hvad er gating?",
      summary: "Gating er udvælgelsen af bestemte cellepopulationer ved at tegne områder i dot plots eller histogrammer.",
      body: `## Hvorfor gate?

En prøve blander mange celletyper med debris, døde celler og dubletter. Gating beholder de hændelser, der hører til den population, du vil undersøge, så statistikken kun beskriver den population.

## Gatetyper

- **Rektangel**: en boks på to parametre.
- **Polygon**: en fri form til uregelmæssige klynger.
- **Ellipse**: en oval om en afrundet population.
- **Kvadrant**: fire områder ud fra ét krydsningspunkt, til to markører på én gang (CD4+CD8−, CD4+CD8+ …).
- **Interval**: et interval på én parameter, tegnet i et histogram.

## Et eksempel på et hierarki

1. Celler: FSC-A mod SSC-A, uden debris.
2. Singletter: FSC-A mod FSC-H.
3. Levende celler: negative for viabilitetsfarvestoffet.
4. T-celler: CD3+.
5. T-hjælpeceller og cytotoksiske T-celler: CD4+ og CD8+.

Hver gate anvendes **inden for** sin forældregate, så dens procenter er i forhold til forældrepopulationen.

## God praksis

- Start bredt, og indsnævr trin for trin.
- Sæt grænserne med kontroller (FMO, ufarvet), ikke kun efter øjemål.
- Brug de samme gates på alle prøver i et forsøg.
- Kontrollér gates med back-gating.`,
    },
    doubletDiscrimination: {
      title: "Dubletdiskrimination (singlet-gating)",
      summary: "Dubletter er to celler, der måles som én hændelse. Brug FSC-A mod FSC-H til at finde og udelukke dem.",
      body: `## Hvad er en dublet?

Når to celler passerer laseren sammen, giver de én hændelse med omtrent dobbelt signal. En dublet af en CD4+- og en CD8+-celle ligner en dobbeltpositiv celle, der ikke findes.

## At finde dubletter

Plot **FSC-A** (areal) mod **FSC-H** (højde):

- **Singletter** ligger på en smal diagonal: areal og højde vokser sammen.
- **Dubletter** ligger under den, mod højre: pulsen er længere, så arealet er større ved samme højde.

SSC-A mod SSC-H eller FSC-H mod FSC-W kan bruges som en ekstra kontrol.

## At sætte gaten

Tegn en smal polygon langs diagonalen, behold hovedpopulationen, og udelad de hændelser, der glider mod større areal. De fleste prøver beholder 85–95 % af cellerne som singletter.

## Hvorfor det virker

Pulsens højde nås, så snart en celle er helt inde i strålen, men arealet bliver ved med at vokse, mens den anden celle passerer.

## Prisen for at springe det over

Dubletter puster dobbeltpositive populationer op, forvrænger cellecyklusanalysen (en G1-dublet ligner en G2/M-celle) og tilføjer falske sjældne hændelser.`,
    },
    viabilityGating: {
      title: "Viabilitetsgating",
      summary: "Døde celler binder antistoffer uspecifikt. Brug viabilitetsfarvestoffer til at finde og udelukke dem.",
      body: `## Hvorfor udelukke døde celler?

Døde og døende celler har utætte membraner, binder antistoffer uspecifikt og er ofte autofluorescerende. De giver falsk positive og udvisker populationerne.

## Typer af viabilitetsfarvestoffer

- **DNA-farvestoffer, der ikke trænger gennem membranen** (propidiumjodid, 7-AAD, DAPI): kommer kun ind i celler med beskadiget membran. De skal blive i bufferen og kan ikke bruges efter fiksering.
- **Aminreaktive (fikserbare) farvestoffer**: binder proteiner; døde celler med åbne membraner optager langt mere farvestof. De tåler fiksering og permeabilisering.

## At sætte gaten

1. Gate først cellerne og singletterne.
2. Plot viabilitetsfarvestoffet mod en spredningsparameter eller i et histogram.
3. Behold den farvestofnegative (svage) population: det er de levende celler.
4. Brug en varmedræbt kontrol til at se, hvor døde celler lander.

## Forventede resultater

Frisk blod er som regel over 95 % levedygtigt; dyrkede eller optøede celler kan ligge langt lavere. En prøve med mange døde celler fortjener en note i rapporten, fordi de populationer, der er tilbage, kan være skævvredne.`,
    },
    gatingHierarchy: {
      title: "God praksis for gatinghierarkiet",
      summary: "Et velstruktureret gatinghierarki giver rene data ved systematisk at fjerne artefakter før fænotypningen.",
      body: `## Standardhierarkiet for immunfænotypning

1. **Tid**: fjern udbrud og afbrydelser i fluidikken (Time mod en fluorescenskanal).
2. **Spredning**: celler i FSC-A mod SSC-A, uden debris.
3. **Singletter**: FSC-A mod FSC-H.
4. **Viabilitet**: levende celler, negative for viabilitetsfarvestoffet.
5. **Linje**: CD45+ leukocytter, derefter CD3+ T-celler, CD19+ B-celler, CD56+ NK-celler…
6. **Undergrupper**: CD4+ og CD8+ T-celler, hukommelses- og naive undergrupper og så videre.

## Vigtige principper

- Fjern artefakter **før** fænotypningen: hvert oprydningstrin beskytter alle gates under det.
- Gate på de parametre, der adskiller populationerne bedst.
- Brug FMO-kontroller (fluorescence minus one) til at placere grænserne for svage markører.
- Giv gates tydelige navne, for eksempel »CD4+ T-celler« i stedet for »Gate 7«.

## Back-gating

Vis en endelig population i plottene for dens forældrepopulationer. Ligger den godt inden for hver forældregate, er hierarkiet sundt; bliver den skåret af, er en forældregate for stram.

## Rapportering

Rapportér hele hierarkiet med hver populations antal og dens procentdel af forældrepopulationen, og angiv, hvilke kontroller der satte grænserne.`,
    },
    whatIsCompensation: {
      title: "Hvad er kompensation?",
      summary: "Kompensation korrigerer det spektrale overlap mellem fluorokromer ved at trække spillover fra i hver detektor.",
      body: `## Hvorfor er den nødvendig?

En fluorokroms emission når flere detektorer end sin egen. Lys fra FITC ses for eksempel også i PE-detektoren, så FITC-lyse celler ser PE-positive ud, selv uden noget PE.

## Måling af spillover

Enkeltfarvede kontroller – celler eller kugler med én fluorokrom hver – viser, hvor meget af hver fluorokrom der når hver detektor. Andelen er dens **spillover**.

## Spillover- og kompensationsmatricer

- **Spillovermatricen** angiver for hver fluorokrom (række) andelen af dens signal i hver detektor (kolonne).
- **Kompensationsmatricen** er dens inverse.
- FCS-filer bærer ofte instrumentets matrix i nøgleordet \`$SPILLOVER\` eller \`$COMP\`.

## Korrektion

Når hver hændelses målte værdier ganges med kompensationsmatricen, fås de værdier, som hver fluorokrom alene ville have givet. Kompenserede populationer står vinkelret på akserne i stedet for at hælde diagonalt.

## Afgørende regler

1. Kontrollen skal være mindst lige så lysstærk som prøven.
2. Brug samme fluorokrom-lot som i prøven (især for tandemfarvestoffer).
3. Behandl kontrollen nøjagtigt som prøven.
4. Kompensér, før du gater på fluorescens.`,
    },
    compensationArtifacts: {
      title: "Kompensationsartefakter",
      summary: "Under- og overkompensation giver karakteristiske artefakter. Lær at genkende og rette dem.",
      body: `## Underkompensation

Der trækkes for lidt spillover fra. Celler, der er positive for én markør, hælder **diagonalt opad** ind i nabokanalen og ser fejlagtigt dobbeltpositive ud.

## Overkompensation

Der trækkes for meget fra. Enkeltpositive celler bøjer ned **under nul** i nabokanalen, og negative populationer ser nedtrykte eller delte ud.

## Sådan kontrollerer du

- Se på hvert par af fluorokromer med stort overlap i et todimensionelt plot.
- Medianen for den positive population i den anden kanal skal svare til den negative populations.
- Sammenlign med de enkeltfarvede kontroller.

## Spredning

Selv en perfekt kompensation kan ikke fjerne **spredningsfejlen** (spreading error): fotonstøjen i et stærkt signal udvider nabokanalen efter subtraktionen. Det er ikke en fejl i matricen; den begrænser, hvor svag en markør kan være og stadig skelnes ved siden af en stærk. Vælg fluorokromer med lille overlap til samudtrykte markører.

## Almindelige faldgruber

- Kontroller, der er svagere end prøven.
- Forskellige lots af tandemfarvestoffer.
- Autofluorescerende celler brugt som kontrol for en svag kanal.
- At rette matricen efter øjemål, indtil plottet »ser rigtigt ud«, i stedet for at måle den.`,
    },
    transformsOverview: {
      title: "Datatransformationer: lineær, log, logicle",
      summary: "Transformationer skalerer data om til visning. Lineær til spredning, logicle/biexponentiel til fluorescens.",
      body: `## Lineær

Værdierne, som de blev målt. Bedst til **spredningsparametre**, hvis populationer har en ensartet spredning over hele området, og til DNA-indhold.

## Logaritmisk

Presser et bredt område sammen i dekader, så svage og lysstærke populationer kan være på én akse. Den kan ikke vise nul eller negative værdier, som kompensation giver – de hober sig op på aksen.

## Logicle (biexponentiel)

Lineær omkring nul og logaritmisk længere ude. Negative værdier efter kompensation forbliver synlige, og den negative population ligner en symmetrisk sky i stedet for en mur på aksen. Det er det sædvanlige valg til **kompenseret fluorescens**. Dens parametre angiver skalaens top, antallet af dekader og bredden af det lineære område.

## Arcsinh

Den inverse hyperbolske sinus, lineær nær nul og logaritmisk længere ude, med én kofaktor, der angiver den lineære bredde. Den er almindelig til massecytometri (kofaktor ca. 5) og spektrale data (ca. 150).

## Hvornår skal hvilken bruges?

- Spredning: lineær.
- Kompenseret fluorescens: logicle eller arcsinh.
- Ukompenseret fluorescens uden negative værdier: log.

En transformation ændrer kun visningen: gates og statistik bevarer dataværdierne.`,
    },
    commonMarkers: {
      title: "Almindelige overflademarkører",
      summary: "CD3, CD4, CD8, CD19, CD56 og andre markører identificerer bestemte populationer af immunceller.",
      body: `## T-celler

- **CD3**: T-cellereceptorkomplekset, på alle T-celler.
- **CD4**: T-hjælpeceller (også svagt på monocytter).
- **CD8**: cytotoksiske T-celler (også på nogle NK-celler).
- **CD45RA / CD45RO, CCR7, CD27, CD28**: naive, centrale hukommelses-, effektorhukommelses- og effektorundergrupper.
- **CD25, CD127, FOXP3**: regulatoriske T-celler (CD25 højt, CD127 lavt).

## B-celler

- **CD19** og **CD20**: B-celler.
- **CD27**, **IgD**: hukommelses- og naive B-celler.
- **CD38**, **CD138**: plasmablaster og plasmaceller.

## NK-celler

- **CD56** med **CD16** på CD3-negative celler: CD56-bright (regulatoriske) og CD56-dim CD16+ (cytotoksiske) NK-celler.

## Myeloide celler

- **CD14**: klassiske monocytter; **CD16** markerer de ikke-klassiske.
- **CD11b**, **CD11c**, **CD33**: myeloide celler og dendritiske celler.
- **HLA-DR**: antigenpræsenterende celler.

## Universelle markører

- **CD45**: alle leukocytter, lysere på lymfocytter end på granulocytter.
- Et **viabilitetsfarvestof** hører til i ethvert panel.`,
    },
    tCellPanel: {
      title: "Panel til immunfænotypning af T-celler",
      summary: "Et grundlæggende T-celle-panel identificerer CD3+ T-celler og deres CD4+/CD8+-undergrupper med udelukkelse af døde celler.",
      body: `## Et minimalt 4-farvepanel

| Markør | Fluorokrom | Formål |
|---|---|---|
| CD3 | FITC | T-celler |
| CD4 | PE | T-hjælpeceller |
| CD8 | APC | cytotoksiske T-celler |
| Viabilitet | 7-AAD | udelukkelse af døde celler |

## Et udvidet 8-farvepanel

Tilføj **CD45** (leukocytter), **CD45RA** og **CCR7** (naive og hukommelsesundergrupper) og **CD25** eller **CD127** (regulatoriske T-celler), og vælg lysstærke fluorokromer til de svagere markører.

## Gatingstrategi

1. Celler i FSC-A mod SSC-A.
2. Singletter i FSC-A mod FSC-H.
3. Levende celler: viabilitetsnegative.
4. Lymfocytter, derefter CD3+ T-celler.
5. CD4 mod CD8 på T-cellerne: CD4+CD8−, CD4−CD8+ og de små dobbeltpositive og dobbeltnegative grupper.
6. Til hukommelsesundergrupper: CD45RA mod CCR7 på både CD4+ og CD8+.

## Forventede resultater i blod fra raske voksne

- T-celler: ca. 60–80 % af lymfocytterne.
- CD4+: ca. 30–60 % af lymfocytterne; CD8+: ca. 15–40 %.
- CD4/CD8-ratio: omtrent 1 til 3.

Referenceintervaller varierer mellem laboratorier og med alderen; sammenlign med jeres egne.`,
    },
    panelDesign: {
      title: "Tips til design af antistofpaneler",
      summary: "Afstem fluorokromens lysstyrke efter antigentætheden. Minimer det spektrale overlap mellem samudtrykte markører.",
      body: `## 1. Afstem lysstyrke efter udtryk

Lysstærke fluorokromer (PE, APC, BV421) går til markører, der er svage eller sjældne; svage fluorokromer (FITC, Pacific Blue) til rigeligt udtrykte markører som CD3 eller CD45.

## 2. Hold overlap væk fra samudtrykte markører

Markører på de samme celler bør ligge i kanaler, der næsten ikke spiller over i hinanden. Markører på forskellige celler (CD3 og CD19) kan trygt dele nabokanaler.

## 3. Tænk på spredningen

Spillover fra et stærkt signal udvider nabokanalen efter kompensationen. Placer en svag markør, hvor få stærke markører spiller ind, og brug instrumentets spillover-spreading-matrix, hvis der er en.

## 4. Planlæg kontrollerne

- **Kompensationskontroller**: én enkeltfarvet kontrol pr. fluorokrom.
- **FMO-kontroller** (fluorescence minus one): alle farvninger undtagen én, til at placere grænsen for den markør.
- **Isotypekontroller**: af begrænset værdi; FMO-kontroller er som regel bedre.
- **Biologiske kontroller**: ustimulerede prøver, kendte positive og negative.

## 5. Titrér hvert antistof

Test en fortyndingsrække, og vælg den koncentration, der giver den bedste adskillelse af positive og negative celler (det højeste farvningsindeks), ikke det højeste signal.`,
    },
    instrumentQc: {
      title: "Instrument-QC og kalibrering",
      summary: "Daglig QC med kalibreringskugler sikrer en ensartet ydeevne af instrumentet over tid.",
      body: `## Den daglige QC trin for trin

1. **Kalibreringskugler**: kør producentens kugler for at kontrollere, at hver detektors følsomhed og opløsning ligger inden for grænserne.
2. **Laserjustering og forsinkelse**: kuglernes variationskoefficienter (CV) viser, om laserne er justeret; en stigende CV tyder på fejljustering.
3. **Fluidik**: kontrollér, at flowet er stabilt – ingen bobler, tilstopninger eller trykændringer. Se efter en jævn hændelsesrate og et fladt Time-plot.
4. **Opfølgning på følsomheden**: notér hver dag kuglernes medianintensiteter og detektorernes spændinger, så drift viser sig i et diagram.

## Standardisering mellem dage

Brug de samme målintensiteter for kuglerne hver dag, hold spændingerne faste i et studie, og kør en referenceprøve i lange studier.

## Hvornår skal man være bekymret?

- Kuglernes CV klart over de sædvanlige værdier.
- Kuglemedianer, der driver mere end ca. 10 % fra deres mål.
- Ustabile hændelsesrater eller et Time-plot med huller og udbrud.
- En pludselig ændring efter service, udskiftning af en laser eller nye filtre.

Når QC'en fejler, skal instrumentet rettes, før der opsamles prøver: data opsamlet på et instrument, der driver, kan ikke korrigeres fuldt ud bagefter.`,
    },
    mfiInterpretation: {
      title: "MFI: middel- kontra medianfluorescensintensitet",
      summary: "MFI kvantificerer udtryksniveauet. Medianen foretrækkes frem for middelværdien, fordi den er robust over for ekstreme værdier.",
      body: `## Middelværdi, median og geometrisk middelværdi

- **Middelværdi**: det aritmetiske gennemsnit. Nogle få meget lyse hændelser trækker den op.
- **Median**: den midterste værdi. Robust over for ekstreme værdier og skæve fordelinger.
- **Geometrisk middelværdi**: gennemsnittet af logaritmerne; den blev tidligere brugt som tilnærmelse til medianen for log-normale data, men den er ikke defineret for nul eller negative værdier, som kompenserede data indeholder.

## Hvilken skal man bruge?

**Medianen** er det sædvanlige valg til fluorescens: den beskriver den typiske celle og påvirkes ikke af negative værdier eller ekstreme værdier.

## Hvad MFI fortæller

MFI måler, **hvor meget** af en markør cellerne bærer, ikke hvor mange celler der bærer den. To prøver kan have samme andel positive celler, men meget forskellige udtryksniveauer.

## Forbehold

- MFI afhænger af instrumentet, dets spændinger og fluorokromen: sammenlign kun inden for ét forsøg, eller brug kalibreringskugler.
- Angiv altid, hvilken population og hvilket mål du rapporterer.
- Sammenlign MFI for en gatet population, ikke for hele filen.

## Farvningsindeks

Farvningsindekset (staining index) måler, hvor godt en farvning adskiller positive fra negative celler: (median for positive − median for negative) divideret med to gange standardafvigelsen for de negative celler.`,
    },
    percentPositive: {
      title: "Andel positive og gatens placering",
      summary: "Andelen af hændelser inden for en gate afhænger i høj grad af, hvor gatens grænse placeres.",
      body: `## Hvorfor grænsen betyder noget

For populationer, der er tydeligt adskilt, ændrer en lille flytning af gaten ikke meget. For et kontinuum af svagt udtryk kan en flyttet grænse ændre procenten flere gange.

## At sætte grænser med kontroller

- **FMO-kontroller**: prøven farvet med alle markører undtagen én viser, hvor den markørs negative celler ender i hele panelet, inklusive spredningen fra de andre fluorokromer. Det er den bedste rettesnor for svage markører.
- **Isotypekontroller**: anslår uspecifik binding, men adskiller sig fra det egentlige antistof på mange måder; brug dem med forsigtighed.
- **Biologiske kontroller**: ustimulerede over for stimulerede celler eller kendte positive og negative populationer i samme prøve.

## Almindelige faldgruber

- At sætte gaten på en ufarvet kontrol, hvilket ser bort fra spredningen i hele panelet.
- At flytte gates fra prøve til prøve efter øjemål.
- At rapportere procenter af hele filen i stedet for af forældrepopulationen.
- For få hændelser: under ca. 100 hændelser i en gate er procenten meget usikker.

## Rapportering

Rapportér procenten sammen med forældrepopulationen (»45 % af CD3+ T-celler«), antallet af hændelser, og hvordan grænsen blev sat.`,
    },
  },
};
