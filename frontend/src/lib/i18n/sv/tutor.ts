// Handledaren i flödescytometri (panelen och dess sexton artiklar) och quizet.
export default {
  categories: {
    fundamentals: "Grunder",
    gating: "Gating",
    compensation: "Kompensation",
    transforms: "Transformationer",
    markersPanels: "Markörer och paneler",
    qualityControl: "Kvalitetskontroll",
    analysis: "Analys",
  },
  panel: {
    title: "Handledare i flödescytometri",
    search: "Sök ämnen...",
    allTopics: "Alla ämnen",
    resultsFor: { one: "{count} träff för ”{query}”", other: "{count} träffar för ”{query}”" },
    noTopics: "Inga ämnen hittades",
    tryAnother: "Prova ett annat sökord",
    back: "Tillbaka till ämnena",
    related: "Relaterade ämnen",
    askAi: "Be AI förklara det här med mina data",
    askQuestion: "Förklara ”{title}” mer ingående, gärna med mina aktuella data som exempel.",
  },
  quiz: {
    title: "Quiz i flödescytometri",
    score: "Poäng:",
    scoreValue: "{correct}/{total}",
    noFile: "Ingen fil är inläst. Öppna en FCS-fil för att starta quizet.",
    heading: "Testa dina kunskaper",
    intro: "AI-genererade quizfrågor utifrån dina egna data i {file}. Välj svårighetsgrad och ämne för att börja.",
    difficulty: "Svårighetsgrad",
    difficulties: { beginner: "Nybörjare", intermediate: "Medel", advanced: "Avancerad" },
    topic: "Ämne",
    topics: {
      general: "Allmänt",
      gating: "Gating",
      compensation: "Kompensation",
      transforms: "Transformationer",
      qc: "Kvalitetskontroll",
      populations: "Populationer",
    },
    generate: "Skapa fråga",
    configureFirst: "Konfigurera först en AI-leverantör i inställningarna.",
    resetScore: "Nollställ poängen",
    noFileLoaded: "Ingen fil är inläst. Öppna en FCS-fil först.",
    noProvider: "Ingen AI-leverantör är konfigurerad.",
    unparsable: "Det gick inte att läsa ut en fråga ur AI-svaret. Försök igen.",
    generating: "Analyserar dina data och formulerar en fråga...",
    question: "Fråga {number}",
    showHint: "Visa ledtråd",
    hint: "Ledtråd:",
    toolCalls: { one: "{count} verktygsanrop användes", other: "{count} verktygsanrop användes" },
    yourAnswer: "Ditt svar",
    answerPlaceholder: "Skriv ditt svar här...",
    check: "Kontrollera svaret",
    checking: "Kontrollerar...",
    evaluating: "Bedömer ditt svar...",
    changeSettings: "Ändra inställningarna",
    next: "Nästa fråga",
  },
  articles: {
    whatIsFlowCytometry: {
      title: "Vad är flödescytometri?",
      summary: "Flödescytometri mäter fysikaliska och kemiska egenskaper hos celler medan de flödar i en vätskeström genom en laserstråle.",
      body: `## Så fungerar det

1. **Provberedning**: cellerna suspenderas i vätska och färgas med fluorescerande antikroppar eller färgämnen.
2. **Hydrodynamisk fokusering**: mantelvätskan (sheath) ställer upp cellerna så att de passerar lasrarna en i taget.
3. **Laserexcitation**: varje cell passerar en eller flera laserstrålar.
4. **Detektion**: detektorerna samlar upp det spridda ljuset och den fluorescens som varje cell sänder ut.
5. **Digitalisering**: varje puls blir siffror – en rad per cell (en *händelse*), en kolumn per parameter.

## Viktiga mätvärden

- **Framåtspridning (FSC)**: ljus som sprids längs strålen, relaterat till cellens storlek.
- **Sidospridning (SSC)**: ljus som sprids i 90°, relaterat till granularitet och inre komplexitet.
- **Fluorescens**: ljus från fluorokromerna, som visar vilka markörer en cell bär.

## Tillämpningar

Immunfenotypning, cellcykelanalys, apoptos och viabilitet, cellsortering, detektion av sällsynta händelser och klinisk diagnostik, till exempel typning av leukemier och CD4-räkning.

## Typiska siffror

Ett prov innehåller från tiotusentals till miljontals händelser; moderna instrument mäter 10 till 40 eller fler parametrar per cell med tusentals celler per sekund.`,
    },
    scatterParameters: {
      title: "Framåt- och sidospridning förklarade",
      summary: "FSC speglar cellstorlek och SSC inre komplexitet. Tillsammans skiljer de åt de viktigaste cellpopulationerna.",
      body: `## Framåtspridning (FSC)

Framåtspridning är ljus som böjs av i små vinklar längs laserns väg. Större celler sprider mer ljus framåt, så FSC är ett grovt mått på **storlek**. Det beror också på brytningsindex och på om cellen lever.

## Sidospridning (SSC)

Sidospridning samlas upp i ungefär 90° mot strålen. Den ökar med **granularitet och inre komplexitet**: granula, en flikig kärna och membranveck sprider alla ljus åt sidan.

## Att känna igen blodceller på spridningen

I ett FSC-mot-SSC-diagram av lyserat blod:

- **Lymfocyter**: låg FSC, låg SSC – ett tätt kluster.
- **Monocyter**: högre FSC, intermediär SSC.
- **Granulocyter**: hög SSC från sina granula.
- **Debris och döda celler**: mycket låg FSC, brukar uteslutas först.

## FSC-A mot FSC-H mot FSC-W

Varje puls beskrivs av sin **area (A)**, sin **höjd (H)** och sin **bredd (W)**. Arean är pulsens integral och det bästa måttet på den totala signalen; höjden är dess topp. För en enskild cell står area och höjd i proportion till varandra, medan två celler som sitter ihop ger en längre puls med större area vid samma höjd – därför används FSC-A mot FSC-H för att hitta dubbletter.`,
    },
    fluorescencePrinciples: {
      title: "Fluorescens i flödescytometri",
      summary: "Fluorokromer absorberar laserljus och emitterar vid längre våglängder. Varje detektor fångar ett bestämt emissionsområde.",
      body: `## Excitation och emission

En fluorokrom absorberar ljus inom sitt **excitationsområde** och sänder ut det igen vid en längre våglängd inom sitt **emissionsområde** (Stokesförskjutningen). Varje laser (till exempel 405, 488, 561 och 640 nm) exciterar de fluorokromer som absorberar vid dess våglängd.

## Detektorer och filter

Bandpassfilter skickar varje del av spektrumet till en egen detektor, så att varje detektor samlar in ett emissionsfönster – en *kanal*, som FITC eller PE.

## Spektral överlappning

Emissionsspektra är breda: en del av en fluorokroms ljus hamnar i grannarnas detektorer. Denna **spillover** korrigeras med kompensation.

## Vanliga fluorokromer

- **FITC** och **Alexa Fluor 488**: blå laser, grön emission.
- **PE**: mycket ljusstark, blå eller gulgrön laser.
- **APC**: röd laser, ljusstark.
- **Tandemfärger** (PE-Cy7, APC-Cy7): lång emission, men de kan brytas ned.
- **Brilliant Violet**-färger: violett laser, många färger.

## Ljusstyrka

Ljusstyrkan beror på fluorokromen och instrumentet. PE och APC är ljusstarka; FITC och Pacific Blue är svagare.

## Tips för paneldesign

Ge ljusstarka fluorokromer till markörer med lågt uttryck och svaga fluorokromer till markörer som finns i riklig mängd.`,
    },
    gatingBasics: {
      title: "Vad är gating?",
      summary: "Gating är att välja ut bestämda cellpopulationer genom att rita områden i punktdiagram eller histogram.",
      body: `## Varför gata?

Ett prov blandar många celltyper med debris, döda celler och dubbletter. Gating behåller de händelser som hör till populationen du vill studera, så att statistiken bara beskriver den populationen.

## Gatetyper

- **Rektangel**: en ruta på två parametrar.
- **Polygon**: en fri form för oregelbundna kluster.
- **Ellips**: en oval runt en rundad population.
- **Kvadrant**: fyra områden från en skärningspunkt, för två markörer på en gång (CD4+CD8−, CD4+CD8+ …).
- **Intervall**: ett intervall på en enda parameter, ritat i ett histogram.

## Ett exempel på hierarki

1. Celler: FSC-A mot SSC-A, utan debris.
2. Singletter: FSC-A mot FSC-H.
3. Levande celler: negativa för viabilitetsfärgen.
4. T-celler: CD3+.
5. T-hjälparceller och cytotoxiska T-celler: CD4+ och CD8+.

Varje gate tillämpas **inuti** sin föräldragate, så dess procentsatser avser föräldrapopulationen.

## Goda rutiner

- Börja brett och smalna av steg för steg.
- Sätt gränserna med kontroller (FMO, ofärgat), inte bara på ögonmått.
- Använd samma gates för alla prover i ett experiment.
- Kontrollera gates med back-gating.`,
    },
    doubletDiscrimination: {
      title: "Dubblettdiskriminering (singlet-gating)",
      summary: "Dubbletter är två celler som mäts som en händelse. Använd FSC-A mot FSC-H för att hitta och utesluta dem.",
      body: `## Vad är en dubblett?

När två celler passerar lasern samtidigt ger de en enda händelse med ungefär dubbla signalen. En dubblett av en CD4+- och en CD8+-cell ser ut som en dubbelpositiv cell som inte finns.

## Att hitta dubbletter

Rita **FSC-A** (area) mot **FSC-H** (höjd):

- **Singletter** ligger på en smal diagonal: area och höjd växer tillsammans.
- **Dubbletter** ligger under den, åt höger: pulsen är längre, så arean blir större vid samma höjd.

SSC-A mot SSC-H, eller FSC-H mot FSC-W, kan användas som en andra kontroll.

## Att sätta gaten

Rita en smal polygon längs diagonalen, behåll huvudpopulationen och lämna utanför de händelser som glider mot större area. De flesta prover behåller 85–95 % av cellerna som singletter.

## Varför det fungerar

Pulshöjden nås så snart en cell är helt inne i strålen, men arean fortsätter att växa medan den andra cellen passerar.

## Priset för att hoppa över det

Dubbletter blåser upp dubbelpositiva populationer, förvränger cellcykelanalysen (en G1-dubblett ser ut som en G2/M-cell) och lägger till falska sällsynta händelser.`,
    },
    viabilityGating: {
      title: "Viabilitetsgating",
      summary: "Döda celler binder antikroppar ospecifikt. Använd viabilitetsfärger för att hitta och utesluta dem.",
      body: `## Varför utesluta döda celler?

Döda och döende celler har läckande membran, binder antikroppar ospecifikt och är ofta autofluorescenta. De ger falska positiva och suddar ut populationerna.

## Typer av viabilitetsfärger

- **DNA-färger som inte tränger igenom membranet** (propidiumjodid, 7-AAD, DAPI): tar sig bara in i celler med skadat membran. De måste finnas kvar i bufferten och kan inte användas efter fixering.
- **Aminreaktiva (fixerbara) färger**: binder proteiner; döda celler, med öppna membran, tar upp mycket mer färg. De tål fixering och permeabilisering.

## Att sätta gaten

1. Gata först cellerna och singletterna.
2. Rita viabilitetsfärgen mot en spridningsparameter eller i ett histogram.
3. Behåll den färgnegativa (svaga) populationen: det är de levande cellerna.
4. Använd en värmeavdödad kontroll för att se var döda celler hamnar.

## Förväntade resultat

Färskt blod har oftast över 95 % viabla celler; odlade eller upptinade celler kan ligga mycket lägre. Ett prov med många döda celler förtjänar en anteckning i rapporten, eftersom de populationer som återstår kan vara snedvridna.`,
    },
    gatingHierarchy: {
      title: "Goda rutiner för gatinghierarkin",
      summary: "En välstrukturerad gatinghierarki ger rena data genom att systematiskt ta bort artefakter före fenotypningen.",
      body: `## Standardhierarkin för immunfenotypning

1. **Tid**: ta bort skurar och avbrott i fluidiken (Time mot en fluorescenskanal).
2. **Spridning**: celler i FSC-A mot SSC-A, utan debris.
3. **Singletter**: FSC-A mot FSC-H.
4. **Viabilitet**: levande celler, negativa för viabilitetsfärgen.
5. **Linje**: CD45+ leukocyter, sedan CD3+ T-celler, CD19+ B-celler, CD56+ NK-celler…
6. **Undergrupper**: CD4+ och CD8+ T-celler, minnes- och naiva undergrupper och så vidare.

## Viktiga principer

- Ta bort artefakter **före** fenotypningen: varje städsteg skyddar alla gates under det.
- Gata på de parametrar som skiljer populationerna åt bäst.
- Använd FMO-kontroller (fluorescence minus one) för att placera gränserna för svaga markörer.
- Namnge gates tydligt, till exempel ”CD4+ T-celler” i stället för ”Gate 7”.

## Back-gating

Visa en slutlig population i diagrammen för dess föräldrapopulationer. Ligger den väl inuti varje föräldragate är hierarkin sund; skärs den av är en föräldragate för snäv.

## Rapportering

Rapportera hela hierarkin med varje populations antal och dess andel av föräldrapopulationen, och ange vilka kontroller som satte gränserna.`,
    },
    whatIsCompensation: {
      title: "Vad är kompensation?",
      summary: "Kompensation korrigerar den spektrala överlappningen mellan fluorokromer genom att dra bort spillover från varje detektor.",
      body: `## Varför behövs den?

En fluorokroms emission når fler detektorer än den egna. Ljus från FITC syns till exempel också i PE-detektorn, så FITC-ljusa celler ser PE-positiva ut även utan något PE.

## Att mäta spillover

Enkelfärgade kontroller – celler eller kulor med en fluorokrom var – visar hur mycket av varje fluorokrom som når varje detektor. Andelen är dess **spillover**.

## Spillover- och kompensationsmatriser

- **Spillovermatrisen** anger för varje fluorokrom (rad) andelen av dess signal i varje detektor (kolumn).
- **Kompensationsmatrisen** är dess invers.
- FCS-filer bär ofta instrumentets matris i nyckelordet \`$SPILLOVER\` eller \`$COMP\`.

## Korrektion

När varje händelses uppmätta värden multipliceras med kompensationsmatrisen får man de värden som varje fluorokrom ensam skulle ha gett. Kompenserade populationer står vinkelrätt mot axlarna i stället för att luta diagonalt.

## Avgörande regler

1. Kontrollen måste vara minst lika ljusstark som provet.
2. Använd samma fluorokromlot som i provet (särskilt för tandemfärger).
3. Behandla kontrollen exakt som provet.
4. Kompensera innan du gatar på fluorescens.`,
    },
    compensationArtifacts: {
      title: "Kompensationsartefakter",
      summary: "Under- och överkompensation ger typiska artefakter. Lär dig känna igen och åtgärda dem.",
      body: `## Underkompensation

För lite spillover dras bort. Celler som är positiva för en markör lutar **diagonalt uppåt** in i grannkanalen och ser felaktigt dubbelpositiva ut.

## Överkompensation

För mycket dras bort. Enkelpositiva celler böjer av **under noll** i grannkanalen, och negativa populationer ser nedtryckta eller delade ut.

## Så kontrollerar du

- Titta på varje par av fluorokromer med stor överlappning i ett tvådimensionellt diagram.
- Medianen för den positiva populationen i den andra kanalen ska stämma med den negativa populationens.
- Jämför med de enkelfärgade kontrollerna.

## Spridning

Inte ens en perfekt kompensation kan ta bort **spridningsfelet** (spreading error): fotonbruset i en stark signal breddar grannkanalen efter subtraktionen. Det är inget fel i matrisen; det begränsar hur svag en markör kan vara och ändå urskiljas bredvid en stark. Välj fluorokromer med liten överlappning för samuttryckta markörer.

## Vanliga fallgropar

- Kontroller som är svagare än provet.
- Olika lotter av tandemfärger.
- Autofluorescenta celler som kontroll för en svag kanal.
- Att justera matrisen på ögonmått tills diagrammet ”ser rätt ut” i stället för att mäta den.`,
    },
    transformsOverview: {
      title: "Datatransformationer: linjär, log, logicle",
      summary: "Transformationer skalar om data för visning. Linjär för spridning, logicle/biexponentiell för fluorescens.",
      body: `## Linjär

Värdena som de mättes. Bäst för **spridningsparametrar**, vars populationer har likartad spridning över hela området, och för DNA-innehåll.

## Logaritmisk

Trycker ihop ett brett område till dekader, så att svaga och ljusstarka populationer ryms på en axel. Den kan inte visa noll eller negativa värden, som kompensation ger upphov till – de hopar sig på axeln.

## Logicle (biexponentiell)

Linjär kring noll och logaritmisk längre ut. Negativa värden efter kompensation förblir synliga, och den negativa populationen ser ut som ett symmetriskt moln i stället för en vägg mot axeln. Det är det vanliga valet för **kompenserad fluorescens**. Dess parametrar anger skalans topp, antalet dekader och bredden på det linjära området.

## Arcsinh

Invers hyperbolisk sinus, linjär nära noll och logaritmisk längre ut, med en kofaktor som anger den linjära bredden. Den är vanlig för masscytometri (kofaktor ungefär 5) och spektrala data (ungefär 150).

## När ska vilken användas?

- Spridning: linjär.
- Kompenserad fluorescens: logicle eller arcsinh.
- Okompenserad fluorescens utan negativa värden: log.

En transformation ändrar bara visningen: gates och statistik behåller datavärdena.`,
    },
    commonMarkers: {
      title: "Vanliga ytmarkörer",
      summary: "CD3, CD4, CD8, CD19, CD56 och andra markörer identifierar bestämda populationer av immunceller.",
      body: `## T-celler

- **CD3**: T-cellsreceptorkomplexet, på alla T-celler.
- **CD4**: T-hjälparceller (även svagt på monocyter).
- **CD8**: cytotoxiska T-celler (även på vissa NK-celler).
- **CD45RA / CD45RO, CCR7, CD27, CD28**: naiva, centrala minnes-, effektorminnes- och effektorundergrupper.
- **CD25, CD127, FOXP3**: regulatoriska T-celler (CD25 högt, CD127 lågt).

## B-celler

- **CD19** och **CD20**: B-celler.
- **CD27**, **IgD**: minnes- och naiva B-celler.
- **CD38**, **CD138**: plasmablaster och plasmaceller.

## NK-celler

- **CD56** med **CD16**, på CD3-negativa celler: CD56-bright (regulatoriska) och CD56-dim CD16+ (cytotoxiska) NK-celler.

## Myeloiska celler

- **CD14**: klassiska monocyter; **CD16** markerar de icke-klassiska.
- **CD11b**, **CD11c**, **CD33**: myeloiska celler och dendritiska celler.
- **HLA-DR**: antigenpresenterande celler.

## Universella markörer

- **CD45**: alla leukocyter, ljusare på lymfocyter än på granulocyter.
- En **viabilitetsfärg** hör hemma i varje panel.`,
    },
    tCellPanel: {
      title: "Panel för immunfenotypning av T-celler",
      summary: "En grundläggande T-cellspanel identifierar CD3+ T-celler och deras CD4+/CD8+-undergrupper, med uteslutning av döda celler.",
      body: `## En minimal 4-färgspanel

| Markör | Fluorokrom | Syfte |
|---|---|---|
| CD3 | FITC | T-celler |
| CD4 | PE | T-hjälparceller |
| CD8 | APC | cytotoxiska T-celler |
| Viabilitet | 7-AAD | uteslutning av döda celler |

## En utökad 8-färgspanel

Lägg till **CD45** (leukocyter), **CD45RA** och **CCR7** (naiva och minnesundergrupper) och **CD25** eller **CD127** (regulatoriska T-celler), och välj ljusstarka fluorokromer för de svagare markörerna.

## Gatingstrategi

1. Celler i FSC-A mot SSC-A.
2. Singletter i FSC-A mot FSC-H.
3. Levande celler: viabilitetsnegativa.
4. Lymfocyter, sedan CD3+ T-celler.
5. CD4 mot CD8 på T-cellerna: CD4+CD8−, CD4−CD8+ och de små dubbelpositiva och dubbelnegativa grupperna.
6. För minnesundergrupper: CD45RA mot CCR7 på både CD4+ och CD8+.

## Förväntade resultat i blod från friska vuxna

- T-celler: ungefär 60–80 % av lymfocyterna.
- CD4+: ungefär 30–60 % av lymfocyterna; CD8+: ungefär 15–40 %.
- CD4/CD8-kvot: ungefär 1 till 3.

Referensintervallen skiljer sig mellan laboratorier och med åldern; jämför med era egna.`,
    },
    panelDesign: {
      title: "Tips för design av antikroppspaneler",
      summary: "Matcha fluorokromens ljusstyrka mot antigentätheten. Minimera den spektrala överlappningen mellan samuttryckta markörer.",
      body: `## 1. Matcha ljusstyrka mot uttryck

Ljusstarka fluorokromer (PE, APC, BV421) går till markörer som är svaga eller sällsynta; svaga fluorokromer (FITC, Pacific Blue) till rikligt uttryckta markörer som CD3 eller CD45.

## 2. Håll överlappningen borta från samuttryckta markörer

Markörer som finns på samma celler bör ligga i kanaler som knappt läcker in i varandra. Markörer på olika celler (CD3 och CD19) kan utan risk dela grannkanaler.

## 3. Tänk på spridningen

Spillover från en stark signal breddar grannkanalen efter kompensationen. Placera en svag markör där få starka markörer läcker in, och använd instrumentets spillover-spreading-matris om det finns en.

## 4. Planera kontrollerna

- **Kompensationskontroller**: en enkelfärgad kontroll per fluorokrom.
- **FMO-kontroller** (fluorescence minus one): alla färgningar utom en, för att placera gränsen för den markören.
- **Isotypkontroller**: av begränsat värde; FMO-kontroller är oftast bättre.
- **Biologiska kontroller**: ostimulerade prover, kända positiva och negativa.

## 5. Titrera varje antikropp

Testa en spädningsserie och välj den koncentration som ger bäst separation mellan positiva och negativa celler (högst färgningsindex), inte den högsta signalen.`,
    },
    instrumentQc: {
      title: "Instrument-QC och kalibrering",
      summary: "Daglig QC med kalibreringskulor ger ett jämnt instrumentbeteende över tid.",
      body: `## Den dagliga QC:n steg för steg

1. **Kalibreringskulor**: kör tillverkarens kulor för att kontrollera att varje detektors känslighet och upplösning ligger inom gränserna.
2. **Laserjustering och fördröjning**: kulornas variationskoefficienter (CV) visar om lasrarna är rätt justerade; ett stigande CV tyder på feljustering.
3. **Fluidik**: kontrollera att flödet är stabilt – inga bubblor, stopp eller tryckförändringar. Leta efter en jämn händelsefrekvens och ett plant Time-diagram.
4. **Uppföljning av känsligheten**: anteckna varje dag kulornas medianintensiteter och detektorernas spänningar, så att drift syns i ett diagram.

## Standardisering mellan dagar

Använd samma målintensiteter för kulorna varje dag, håll spänningarna fasta under en studie och kör ett referensprov i långa studier.

## När ska man oroa sig?

- Kulornas CV klart över de vanliga värdena.
- Kulmedianer som driver mer än ungefär 10 % från sina mål.
- Instabil händelsefrekvens eller ett Time-diagram med luckor och skurar.
- En plötslig förändring efter service, byte av laser eller nya filter.

När QC:n inte går igenom ska instrumentet åtgärdas innan prover samlas in: data som samlats in på ett instrument som driver kan inte korrigeras helt i efterhand.`,
    },
    mfiInterpretation: {
      title: "MFI: medel- kontra medianfluorescensintensitet",
      summary: "MFI kvantifierar uttrycksnivån. Medianen föredras framför medelvärdet eftersom den är robust mot extremvärden.",
      body: `## Medelvärde, median och geometriskt medelvärde

- **Medelvärde**: det aritmetiska medelvärdet. Några få mycket ljusa händelser drar upp det.
- **Median**: mittvärdet. Robust mot extremvärden och sneda fördelningar.
- **Geometriskt medelvärde**: medelvärdet av logaritmerna; det användes förr som en approximation av medianen för log-normala data, men det är inte definierat för noll eller negativa värden, som kompenserade data innehåller.

## Vilket ska man använda?

**Medianen** är det vanliga valet för fluorescens: den beskriver den typiska cellen och påverkas inte av negativa värden eller extremvärden.

## Vad MFI säger

MFI mäter **hur mycket** av en markör cellerna bär, inte hur många celler som bär den. Två prover kan ha samma andel positiva celler men mycket olika uttrycksnivåer.

## Varningar

- MFI beror på instrumentet, dess spänningar och fluorokromen: jämför bara inom ett experiment, eller använd kalibreringskulor.
- Ange alltid vilken population och vilket mått du rapporterar.
- Jämför MFI för en gatad population, inte för hela filen.

## Färgningsindex

Färgningsindex (staining index) mäter hur väl en färgning skiljer positiva från negativa celler: (median för positiva − median för negativa) delat med två gånger standardavvikelsen för de negativa cellerna.`,
    },
    percentPositive: {
      title: "Andel positiva och gatens placering",
      summary: "Andelen händelser inom en gate beror i hög grad på var gatens gräns placeras.",
      body: `## Varför gränsen spelar roll

För populationer som är tydligt åtskilda ändrar en liten förflyttning av gaten inte mycket. För ett kontinuum av svagt uttryck kan en flyttad gräns ändra procentsatsen flera gånger om.

## Att sätta gränser med kontroller

- **FMO-kontroller**: provet färgat med alla markörer utom en visar var den markörens negativa celler slutar i hela panelen, inklusive spridningen från de andra fluorokromerna. Det är den bästa vägledningen för svaga markörer.
- **Isotypkontroller**: uppskattar ospecifik bindning men skiljer sig från den verkliga antikroppen på många sätt; använd dem med försiktighet.
- **Biologiska kontroller**: ostimulerade mot stimulerade celler, eller kända positiva och negativa populationer i samma prov.

## Vanliga fallgropar

- Att sätta gaten på en ofärgad kontroll, vilket bortser från spridningen i hela panelen.
- Att flytta gates från prov till prov på ögonmått.
- Att rapportera andelar av hela filen i stället för av föräldrapopulationen.
- För få händelser: under ungefär 100 händelser i en gate är procentsatsen mycket osäker.

## Rapportering

Rapportera andelen tillsammans med föräldrapopulationen (”45 % av CD3+ T-celler”), antalet händelser och hur gränsen sattes.`,
    },
  },
};
