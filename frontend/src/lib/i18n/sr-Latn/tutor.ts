// Tutor za protočnu citometriju (panel i šesnaest članaka) i kviz.
export default {
  categories: {
    fundamentals: "Osnove",
    gating: "Gejtovanje",
    compensation: "Kompenzacija",
    transforms: "Transformacije",
    markersPanels: "Markeri i paneli",
    qualityControl: "Kontrola kvaliteta",
    analysis: "Analiza",
  },
  panel: {
    title: "Tutor za protočnu citometriju",
    search: "Pretraži teme...",
    allTopics: "Sve teme",
    resultsFor: {
      one: "{count} rezultat za „{query}“",
      few: "{count} rezultata za „{query}“",
      other: "{count} rezultata za „{query}“",
    },
    noTopics: "Nije pronađena nijedna tema",
    tryAnother: "Pokušajte sa drugim pojmom za pretragu",
    back: "Nazad na teme",
    related: "Srodne teme",
    askAi: "Zamoli AI da ovo objasni na mojim podacima",
    askQuestion: "Objasni detaljnije temu „{title}“, po mogućstvu na primerima iz mojih trenutnih podataka.",
  },
  quiz: {
    title: "Kviz iz protočne citometrije",
    score: "Rezultat:",
    scoreValue: "{correct}/{total}",
    noFile: "Nijedna datoteka nije učitana. Otvorite FCS datoteku da biste započeli kviz.",
    heading: "Proverite svoje znanje",
    intro: "Kviz pitanja koja AI pravi na osnovu vaših stvarnih podataka u {file}. Izaberite težinu i temu da biste počeli.",
    difficulty: "Težina",
    difficulties: { beginner: "Početni", intermediate: "Srednji", advanced: "Napredni" },
    topic: "Tema",
    topics: {
      general: "Opšte",
      gating: "Gejtovanje",
      compensation: "Kompenzacija",
      transforms: "Transformacije",
      qc: "Kontrola kvaliteta",
      populations: "Populacije",
    },
    generate: "Napravi pitanje",
    configureFirst: "Prvo podesite AI dobavljača u podešavanjima.",
    resetScore: "Poništi rezultat",
    noFileLoaded: "Nijedna datoteka nije učitana. Prvo otvorite FCS datoteku.",
    noProvider: "Nijedan AI dobavljač nije podešen.",
    unparsable: "Pitanje nije moglo da se izdvoji iz odgovora AI. Pokušajte ponovo.",
    generating: "Analiza vaših podataka i sastavljanje pitanja...",
    question: "Pitanje {number}",
    showHint: "Prikaži savet",
    hint: "Savet:",
    toolCalls: {
      one: "Korišćen je {count} poziv alatke",
      few: "Korišćena su {count} poziva alatki",
      other: "Korišćeno je {count} poziva alatki",
    },
    yourAnswer: "Vaš odgovor",
    answerPlaceholder: "Ovde upišite odgovor...",
    check: "Proveri odgovor",
    checking: "Provera...",
    evaluating: "Ocenjivanje vašeg odgovora...",
    changeSettings: "Promeni podešavanja",
    next: "Sledeće pitanje",
  },
  articles: {
    whatIsFlowCytometry: {
      title: "Šta je protočna citometrija?",
      summary: "Protočna citometrija meri fizičke i hemijske osobine ćelija dok u mlazu tečnosti prolaze kroz laserski snop.",
      body: `## Kako funkcioniše

1. **Priprema uzorka**: ćelije se suspenduju u tečnosti i boje fluorescentnim antitelima ili bojama.
2. **Hidrodinamičko fokusiranje**: noseća tečnost (sheath) ređa ćelije tako da prolaze pored lasera jedna po jedna.
3. **Osvetljavanje laserom**: svaka ćelija prolazi kroz jedan ili više laserskih snopova.
4. **Detekcija**: detektori prikupljaju rasejanu svetlost i fluorescenciju koju svaka ćelija emituje.
5. **Digitalizacija**: svaki impuls postaje niz brojeva — jedan red po ćeliji (*događaj*), jedna kolona po parametru.

## Ključna merenja

- **Rasipanje unapred (FSC)**: svetlost rasejana duž snopa, povezana sa veličinom ćelije.
- **Bočno rasipanje (SSC)**: svetlost rasejana pod uglom od 90°, povezana sa granularnošću i unutrašnjom složenošću.
- **Fluorescencija**: svetlost koju emituju fluorohromi i koja pokazuje koje markere ćelija nosi.

## Primene

Imunofenotipizacija, analiza ćelijskog ciklusa, apoptoza i vijabilnost, sortiranje ćelija, otkrivanje retkih događaja i klinička dijagnostika, kao što su tipizacija leukemija i broj CD4 ćelija.

## Tipični brojevi

Uzorak sadrži od desetina hiljada do miliona događaja; savremeni instrumenti mere od 10 do 40 i više parametara po ćeliji, hiljadama ćelija u sekundi.`,
    },
    scatterParameters: {
      title: "Rasipanje unapred i bočno rasipanje",
      summary: "FSC ukazuje na veličinu ćelije, a SSC na njenu unutrašnju složenost. Zajedno razdvajaju glavne ćelijske populacije.",
      body: `## Rasipanje unapred (FSC)

Rasipanje unapred je svetlost skrenuta pod malim uglovima duž putanje lasera. Veće ćelije rasipaju više svetlosti unapred, pa je FSC gruba mera **veličine**. Zavisi i od indeksa prelamanja i od toga da li je ćelija živa.

## Bočno rasipanje (SSC)

Bočno rasipanje se prikuplja pod uglom od oko 90° u odnosu na snop. Raste sa **granularnošću i unutrašnjom složenošću**: granule, režnjevito jedro i nabori membrane rasipaju svetlost u stranu.

## Prepoznavanje krvnih ćelija po rasipanju

Na grafikonu FSC naspram SSC za liziranu krv:

- **Limfociti**: nizak FSC, nizak SSC — zbijen skup.
- **Monociti**: viši FSC, srednji SSC.
- **Granulociti**: visok SSC zbog granula.
- **Debris i mrtve ćelije**: vrlo nizak FSC, obično se prvi isključuju.

## FSC-A, FSC-H i FSC-W

Svaki impuls opisuju njegova **površina (A)**, **visina (H)** i **širina (W)**. Površina je integral impulsa i najbolja mera ukupnog signala; visina je njegov vrh. Kod pojedinačne ćelije površina i visina su srazmerne, dok dve slepljene ćelije daju duži impuls sa većom površinom pri istoj visini — zato se za pronalaženje dubleta koristi FSC-A naspram FSC-H.`,
    },
    fluorescencePrinciples: {
      title: "Fluorescencija u protočnoj citometriji",
      summary: "Fluorohromi apsorbuju lasersku svetlost i emituju na dužim talasnim dužinama. Svaki detektor hvata određeni opseg emisije.",
      body: `## Ekscitacija i emisija

Fluorohrom apsorbuje svetlost u svom **ekscitacionom** opsegu i ponovo je emituje na dužoj talasnoj dužini, u svom **emisionom** opsegu (Stoksov pomak). Svaki laser (na primer 405, 488, 561 i 640 nm) pobuđuje fluorohrome koji apsorbuju na njegovoj talasnoj dužini.

## Detektori i filteri

Propusni filteri šalju svaki deo spektra na poseban detektor, pa svaki detektor prikuplja jedan emisioni prozor — jedan *kanal*, na primer FITC ili PE.

## Spektralno preklapanje

Emisioni spektri su široki: deo svetlosti fluorohroma pada u detektore susednih fluorohroma. Ovo **preklapanje (spillover)** ispravlja se kompenzacijom.

## Česti fluorohromi

- **FITC** i **Alexa Fluor 488**: plavi laser, zelena emisija.
- **PE**: veoma svetao, plavi ili žutozeleni laser.
- **APC**: crveni laser, svetao.
- **Tandem boje** (PE-Cy7, APC-Cy7): emisija daleko u crvenom delu spektra, ali mogu da se degradiraju.
- **Brilliant Violet** boje: ljubičasti laser, mnogo boja.

## Svetlina

Svetlina zavisi od fluorohroma i od instrumenta. PE i APC su svetli; FITC i Pacific Blue su slabiji.

## Savet za dizajn panela

Svetle fluorohrome dodelite markerima sa niskom ekspresijom, a slabe fluorohrome markerima kojih ima u izobilju.`,
    },
    gatingBasics: {
      title: "Šta je gejtovanje?",
      summary: "Gejtovanje je izdvajanje određenih ćelijskih populacija crtanjem oblasti na tačkastim grafikonima ili histogramima.",
      body: `## Zašto gejtovati?

Uzorak je mešavina mnogih tipova ćelija, sa debrisom, mrtvim ćelijama i dubletima. Gejtovanjem zadržavate događaje koji pripadaju populaciji koju želite da proučavate, tako da statistika opisuje samo tu populaciju.

## Vrste gejtova

- **Pravougaonik**: okvir na dva parametra.
- **Poligon**: slobodan oblik za nepravilne skupove.
- **Elipsa**: ovalni oblik oko zaobljene populacije.
- **Kvadrant**: četiri oblasti iz jedne tačke preseka, za dva markera istovremeno (CD4+CD8−, CD4+CD8+ …).
- **Interval**: opseg na jednom parametru, crta se na histogramu.

## Primer hijerarhije

1. Ćelije: FSC-A naspram SSC-A, bez debrisa.
2. Singleti: FSC-A naspram FSC-H.
3. Žive ćelije: negativne na boju za vijabilnost.
4. T-limfociti: CD3+.
5. Pomoćnički i citotoksični T-limfociti: CD4+ i CD8+.

Svaki gejt se primenjuje **unutar** svog nadređenog gejta, pa se njegovi procenti odnose na nadređenu populaciju.

## Dobra praksa

- Počnite široko i sužavajte korak po korak.
- Granice postavljajte na osnovu kontrola (FMO, neobojena kontrola), a ne samo odoka.
- Koristite iste gejtove za sve uzorke jednog eksperimenta.
- Proveravajte gejtove back-gatingom.`,
    },
    doubletDiscrimination: {
      title: "Isključivanje dubleta (gejtovanje singleta)",
      summary: "Dubleti su dve ćelije izmerene kao jedan događaj. Koristite FSC-A naspram FSC-H da biste ih prepoznali i isključili.",
      body: `## Šta je dublet?

Kada dve ćelije zajedno prođu pored lasera, daju jedan događaj sa otprilike dvostrukim signalom. Dublet jedne CD4+ i jedne CD8+ ćelije izgleda kao dvostruko pozitivna ćelija koja ne postoji.

## Prepoznavanje dubleta

Prikažite **FSC-A** (površina) naspram **FSC-H** (visina):

- **Singleti** leže na uskoj dijagonali: površina i visina rastu zajedno.
- **Dubleti** leže ispod nje, udesno: njihov impuls je duži, pa je površina veća pri istoj visini.

Kao druga provera može da posluži SSC-A naspram SSC-H ili FSC-H naspram FSC-W.

## Postavljanje gejta

Nacrtajte uzak poligon duž dijagonale, zadržite glavnu populaciju i izostavite događaje koji se udaljavaju ka većoj površini. U većini uzoraka singleti čine 85–95% ćelija.

## Zašto ovo funkcioniše

Visina impulsa dostiže se čim je ćelija cela u snopu, ali površina nastavlja da raste dok druga ćelija prolazi.

## Cena preskakanja

Dubleti uvećavaju dvostruko pozitivne populacije, iskrivljuju analizu ćelijskog ciklusa (G1 dublet izgleda kao ćelija u G2/M fazi) i dodaju lažne retke događaje.`,
    },
    viabilityGating: {
      title: "Gejtovanje vijabilnosti",
      summary: "Mrtve ćelije nespecifično vezuju antitela. Koristite boje za vijabilnost da biste ih prepoznali i isključili.",
      body: `## Zašto isključiti mrtve ćelije?

Mrtve ćelije i ćelije koje umiru imaju propusne membrane, nespecifično vezuju antitela i često su autofluorescentne. Daju lažno pozitivne rezultate i zamućuju populacije.

## Vrste boja za vijabilnost

- **DNK boje koje ne prolaze kroz membranu** (propidijum-jodid, 7-AAD, DAPI): ulaze samo u ćelije sa oštećenom membranom. Moraju da ostanu u puferu i ne mogu da se koriste posle fiksacije.
- **Boje koje reaguju sa aminima (fiksabilne)**: vezuju proteine; mrtve ćelije, sa otvorenim membranama, primaju mnogo više boje. Podnose fiksaciju i permeabilizaciju.

## Postavljanje gejta

1. Prvo gejtujte ćelije i singlete.
2. Prikažite boju za vijabilnost naspram parametra rasipanja ili na histogramu.
3. Zadržite populaciju negativnu (slabu) na boju: to su žive ćelije.
4. Koristite kontrolu sa ćelijama ubijenim toplotom da vidite gde padaju mrtve ćelije.

## Očekivani rezultati

Sveža krv obično ima više od 95% živih ćelija; kultivisane ili odmrznute ćelije mogu imati znatno manje. Uzorak sa mnogo mrtvih ćelija zaslužuje napomenu u izveštaju, jer preostale populacije mogu biti pristrasne.`,
    },
    gatingHierarchy: {
      title: "Dobra praksa za hijerarhiju gejtovanja",
      summary: "Dobro postavljena hijerarhija gejtovanja daje čiste podatke jer sistematski uklanja artefakte pre fenotipizacije.",
      body: `## Standardna hijerarhija za imunofenotipizaciju

1. **Vreme**: uklonite skokove i prekide protoka (Time naspram fluorescentnog kanala).
2. **Rasipanje**: ćelije na FSC-A naspram SSC-A, bez debrisa.
3. **Singleti**: FSC-A naspram FSC-H.
4. **Vijabilnost**: žive ćelije, negativne na boju za vijabilnost.
5. **Loza**: CD45+ leukociti, zatim CD3+ T-limfociti, CD19+ B-limfociti, CD56+ NK ćelije…
6. **Subpopulacije**: CD4+ i CD8+ T-limfociti, memorijske i naivne subpopulacije i tako dalje.

## Ključni principi

- Artefakte uklonite **pre** fenotipizacije: svaki korak čišćenja štiti sve gejtove ispod njega.
- Gejtujte na parametrima koji najbolje razdvajaju populacije.
- Za postavljanje granica slabih markera koristite FMO kontrole (fluorescence minus one).
- Gejtove jasno imenujte, na primer „CD4+ T-limfociti“ umesto „Gejt 7“.

## Back-gating

Prikažite krajnju populaciju na grafikonima njenih predaka. Ako u svakom nadređenom gejtu leži sigurno unutar granica, hijerarhija je ispravna; ako je odsečena, neki nadređeni gejt je pretesan.

## Izveštavanje

Navedite celu hijerarhiju sa brojem događaja svake populacije i njenim procentom u nadređenoj populaciji, i navedite koje su kontrole odredile granice.`,
    },
    whatIsCompensation: {
      title: "Šta je kompenzacija?",
      summary: "Kompenzacija ispravlja spektralno preklapanje fluorohroma tako što od signala u svakom detektoru oduzima preklapanje.",
      body: `## Zašto je potrebna?

Emisija fluorohroma ne stiže samo u njegov detektor. Svetlost FITC-a se, na primer, pojavljuje i u PE detektoru, pa ćelije svetle u FITC-u izgledaju PE-pozitivno i bez ikakvog PE.

## Merenje preklapanja

Jednostruko obojene kontrole — ćelije ili kuglice, svaka sa jednim fluorohromom — pokazuju koliko svakog fluorohroma stiže u svaki detektor. Taj udeo je njegovo **preklapanje (spillover)**.

## Matrica preklapanja i matrica kompenzacije

- **Matrica preklapanja** za svaki fluorohrom (red) navodi udeo njegovog signala u svakom detektoru (kolona).
- **Matrica kompenzacije** je njena inverzna matrica.
- FCS datoteke često nose matricu instrumenta u ključnoj reči \`$SPILLOVER\` ili \`$COMP\`.

## Ispravka

Množenjem izmerenih vrednosti svakog događaja matricom kompenzacije dobijaju se vrednosti koje bi dao svaki fluorohrom sam. Kompenzovane populacije stoje pravo u odnosu na ose umesto da se dijagonalno naginju.

## Ključna pravila

1. Kontrola mora biti najmanje onoliko svetla koliko i uzorak.
2. Koristite istu seriju fluorohroma kao u uzorku (naročito kod tandem boja).
3. Sa kontrolom postupajte tačno kao sa uzorkom.
4. Kompenzujte pre gejtovanja na fluorescenciji.`,
    },
    compensationArtifacts: {
      title: "Artefakti kompenzacije",
      summary: "Prekomerna i nedovoljna kompenzacija stvaraju karakteristične artefakte. Naučite da ih prepoznate i ispravite.",
      body: `## Nedovoljna kompenzacija

Oduzima se premalo preklapanja. Ćelije pozitivne na jedan marker naginju se **dijagonalno naviše** u susedni kanal i izgledaju lažno dvostruko pozitivne.

## Prekomerna kompenzacija

Oduzima se previše. Jednostruko pozitivne ćelije savijaju se **ispod nule** u susednom kanalu, a negativne populacije izgledaju potisnuto naniže ili razdvojeno.

## Kako proveriti

- Pogledajte svaki par fluorohroma sa jakim preklapanjem na dvoparametarskom grafikonu.
- Medijana pozitivne populacije u drugom kanalu treba da odgovara medijani negativne populacije.
- Uporedite sa jednostruko obojenim kontrolama.

## Rasipanje signala

Ni savršena kompenzacija ne može da ukloni **grešku rasipanja (spreading error)**: fotonski šum svetlog signala posle oduzimanja proširuje susedni kanal. To nije greška u matrici; ona ograničava koliko slab marker još može da se razlikuje pored svetlog. Za koeksprimirane markere birajte fluorohrome sa malim preklapanjem.

## Česte zamke

- Kontrole slabije od uzorka.
- Različite serije tandem boja.
- Autofluorescentne ćelije korišćene kao kontrola za slab kanal.
- Menjanje matrice odoka dok grafikon „ne izgleda dobro“, umesto da se ona izmeri.`,
    },
    transformsOverview: {
      title: "Transformacije podataka: linearna, logaritamska, logicle",
      summary: "Transformacije preskaliraju podatke za prikaz. Linearna za rasipanje, logicle/bieksponencijalna za fluorescenciju.",
      body: `## Linearna

Vrednosti onakve kakve su izmerene. Najbolja za parametre **rasipanja**, čije populacije imaju sličan raspon u celom opsegu, i za sadržaj DNK.

## Logaritamska

Sabija širok opseg u dekade, tako da slabe i svetle populacije stanu na jednu osu. Ne može da prikaže nulte ni negativne vrednosti, koje nastaju kompenzacijom — one se gomilaju na osi.

## Logicle (bieksponencijalna)

Linearna oko nule i logaritamska dalje od nje. Negativne vrednosti posle kompenzacije ostaju vidljive, a negativna populacija izgleda kao simetričan oblak umesto zida na osi. Ovo je uobičajen izbor za **kompenzovanu fluorescenciju**. Njeni parametri određuju vrh skale, broj dekada i širinu linearnog područja.

## Arcsinh

Inverzni hiperbolički sinus, linearan blizu nule i logaritamski dalje od nje, sa jednim kofaktorom koji određuje širinu linearnog dela. Čest u masenoj citometriji (kofaktor oko 5) i kod spektralnih podataka (oko 150).

## Kada koju koristiti

- Rasipanje: linearna.
- Kompenzovana fluorescencija: logicle ili arcsinh.
- Nekompenzovana fluorescencija bez negativnih vrednosti: logaritamska.

Transformacija menja samo prikaz: gejtovi i statistika zadržavaju vrednosti podataka.`,
    },
    commonMarkers: {
      title: "Česti površinski markeri",
      summary: "CD3, CD4, CD8, CD19, CD56 i drugi markeri identifikuju određene populacije imunskih ćelija.",
      body: `## T-limfociti

- **CD3**: kompleks T-ćelijskog receptora, na svim T-limfocitima.
- **CD4**: pomoćnički T-limfociti (slabo i na monocitima).
- **CD8**: citotoksični T-limfociti (i na delu NK ćelija).
- **CD45RA / CD45RO, CCR7, CD27, CD28**: naivne, centralne memorijske, efektorske memorijske i efektorske subpopulacije.
- **CD25, CD127, FOXP3**: regulatorni T-limfociti (CD25 visok, CD127 nizak).

## B-limfociti

- **CD19** i **CD20**: B-limfociti.
- **CD27**, **IgD**: memorijski i naivni B-limfociti.
- **CD38**, **CD138**: plazmablasti i plazma ćelije.

## NK ćelije

- **CD56** uz **CD16**, na CD3-negativnim ćelijama: NK ćelije CD56-bright (regulatorne) i CD56-dim CD16+ (citotoksične).

## Mijeloidne ćelije

- **CD14**: klasični monociti; **CD16** označava neklasične.
- **CD11b**, **CD11c**, **CD33**: mijeloidne ćelije i dendritske ćelije.
- **HLA-DR**: ćelije koje prezentuju antigen.

## Univerzalni markeri

- **CD45**: svi leukociti, svetliji na limfocitima nego na granulocitima.
- **Boja za vijabilnost** pripada svakom panelu.`,
    },
    tCellPanel: {
      title: "Panel za imunofenotipizaciju T-limfocita",
      summary: "Osnovni panel za T-limfocite identifikuje CD3+ T-limfocite i njihove CD4+/CD8+ subpopulacije, uz isključivanje mrtvih ćelija.",
      body: `## Minimalni panel sa 4 boje

| Marker | Fluorohrom | Namena |
|---|---|---|
| CD3 | FITC | T-limfociti |
| CD4 | PE | pomoćnički T-limfociti |
| CD8 | APC | citotoksični T-limfociti |
| Vijabilnost | 7-AAD | isključivanje mrtvih ćelija |

## Prošireni panel sa 8 boja

Dodajte **CD45** (leukociti), **CD45RA** i **CCR7** (naivne i memorijske subpopulacije) i **CD25** ili **CD127** (regulatorni T-limfociti), uz svetle fluorohrome za slabije markere.

## Strategija gejtovanja

1. Ćelije na FSC-A naspram SSC-A.
2. Singleti na FSC-A naspram FSC-H.
3. Žive ćelije: negativne na boju za vijabilnost.
4. Limfociti, zatim CD3+ T-limfociti.
5. CD4 naspram CD8 na T-limfocitima: CD4+CD8−, CD4−CD8+ i male dvostruko pozitivne i dvostruko negativne grupe.
6. Za memorijske subpopulacije: CD45RA naspram CCR7, posebno na CD4+ i na CD8+ ćelijama.

## Očekivani rezultati u krvi zdravih odraslih osoba

- T-limfociti: oko 60–80% limfocita.
- CD4+: oko 30–60% limfocita; CD8+: oko 15–40%.
- Odnos CD4/CD8: otprilike od 1 do 3.

Referentni opsezi razlikuju se među laboratorijama i sa godinama; poredite sa sopstvenim.`,
    },
    panelDesign: {
      title: "Saveti za dizajn panela antitela",
      summary: "Uskladite svetlinu fluorohroma sa gustinom antigena. Smanjite spektralno preklapanje između koeksprimiranih markera.",
      body: `## 1. Uskladite svetlinu sa ekspresijom

Svetli fluorohromi (PE, APC, BV421) pripadaju markerima sa slabom ekspresijom ili retkim markerima; slabi fluorohromi (FITC, Pacific Blue) obilnim markerima kao što su CD3 ili CD45.

## 2. Držite preklapanje dalje od koeksprimiranih markera

Markeri koji se nalaze na istim ćelijama treba da budu u kanalima koji se jedva prelivaju jedni u druge. Markeri na različitim ćelijama (CD3 i CD19) mogu bezbedno da dele susedne kanale.

## 3. Pazite na rasipanje signala

Preklapanje svetlog signala posle kompenzacije proširuje susedni kanal. Slab marker stavite tamo gde se preliva malo svetlih markera i, ako postoji, koristite matricu rasipanja preklapanja (spillover spreading matrix) instrumenta.

## 4. Isplanirajte kontrole

- **Kontrole kompenzacije**: po jedna jednostruko obojena kontrola za svaki fluorohrom.
- **FMO kontrole** (fluorescence minus one): sva bojenja osim jednog, za postavljanje granice tog markera.
- **Izotipske kontrole**: ograničene koristi; FMO kontrole su obično bolje.
- **Biološke kontrole**: nestimulisani uzorci, poznati pozitivni i negativni uzorci.

## 5. Titrujte svako antitelo

Isprobajte seriju razblaženja i izaberite koncentraciju sa najboljim razdvajanjem pozitivnih i negativnih ćelija (najviši staining index), a ne onu sa najjačim signalom.`,
    },
    instrumentQc: {
      title: "Kontrola kvaliteta i kalibracija instrumenta",
      summary: "Dnevna kontrola kvaliteta sa kalibracionim kuglicama obezbeđuje ujednačen rad instrumenta tokom vremena.",
      body: `## Dnevni koraci kontrole kvaliteta

1. **Kalibracione kuglice**: izmerite kuglice proizvođača da biste proverili da li su osetljivost i rezolucija svakog detektora u granicama.
2. **Poravnanje i kašnjenje lasera**: koeficijenti varijacije (CV) kuglica pokazuju da li su laseri dobro poravnati; rastući CV ukazuje na neporavnatost.
3. **Fluidika**: proverite da li je protok stabilan — bez mehurića, začepljenja i promena pritiska. Tražite ujednačenu brzinu događaja i ravan Time grafikon.
4. **Praćenje osetljivosti**: svakog dana beležite medijane intenziteta kuglica i napone detektora, kako bi se drift video na grafikonu.

## Standardizacija između dana

Svakog dana koristite iste ciljne intenzitete kuglica, u okviru jedne studije držite napone nepromenjenim, a kod dugih studija merite i referentni uzorak.

## Kada treba da se zabrinete

- CV kuglica jasno iznad uobičajenih vrednosti.
- Medijane kuglica koje odstupaju od ciljnih vrednosti za više od oko 10%.
- Nestabilna brzina događaja ili Time grafikon sa prazninama i skokovima.
- Nagla promena posle servisa, zamene lasera ili novih filtera.

Kada kontrola kvaliteta ne prođe, popravite instrument pre merenja uzoraka: podaci prikupljeni na instrumentu koji driftuje ne mogu se kasnije u potpunosti ispraviti.`,
    },
    mfiInterpretation: {
      title: "MFI: srednji ili medijanski intenzitet fluorescencije",
      summary: "MFI kvantifikuje nivo ekspresije. Medijana ima prednost nad srednjom vrednošću jer je otporna na odstupajuće vrednosti.",
      body: `## Srednja vrednost, medijana i geometrijska sredina

- **Srednja vrednost**: aritmetička sredina. Nekoliko veoma svetlih događaja je podiže.
- **Medijana**: srednji član po veličini. Otporna na odstupajuće vrednosti i asimetrične raspodele.
- **Geometrijska sredina**: sredina logaritama; ranije je služila kao približna medijana lognormalnih podataka, ali nije definisana za nulte i negativne vrednosti, koje kompenzovani podaci sadrže.

## Koju koristiti

**Medijana** je uobičajen izbor za fluorescenciju: opisuje tipičnu ćeliju i ne remete je negativne ni odstupajuće vrednosti.

## Šta vam MFI govori

MFI meri **koliko** markera ćelije nose, a ne koliko ćelija ga nosi. Dva uzorka mogu imati isti procenat pozitivnih ćelija sa veoma različitim nivoima ekspresije.

## Upozorenja

- MFI zavisi od instrumenta, napona i fluorohroma: poredite samo u okviru jednog eksperimenta ili koristite kalibracione kuglice.
- Uvek navedite koju populaciju i koju statistiku prijavljujete.
- Poredite MFI gejtovane populacije, a ne cele datoteke.

## Staining index

Staining index meri koliko dobro bojenje razdvaja pozitivne od negativnih ćelija: (medijana pozitivnih − medijana negativnih) podeljeno dvostrukom standardnom devijacijom negativnih ćelija.`,
    },
    percentPositive: {
      title: "Procenat pozitivnih i postavljanje gejta",
      summary: "Procenat događaja unutar gejta u velikoj meri zavisi od toga gde je postavljena granica gejta.",
      body: `## Zašto je granica važna

Kod jasno razdvojenih populacija malo pomeranje gejta malo menja. Kod kontinuuma slabe ekspresije pomeranje granice može da promeni procenat i nekoliko puta.

## Postavljanje granica na osnovu kontrola

- **FMO kontrole**: uzorak obojen svim markerima osim jednog pokazuje gde se u punom panelu završavaju ćelije negativne na taj marker, uključujući rasipanje od ostalih fluorohroma. Ovo je najbolji vodič za slabe markere.
- **Izotipske kontrole**: procenjuju nespecifično vezivanje, ali se od pravog antitela razlikuju po mnogo čemu; koristite ih oprezno.
- **Biološke kontrole**: nestimulisane naspram stimulisanih ćelija ili poznate pozitivne i negativne populacije u istom uzorku.

## Česte zamke

- Postavljanje gejta na neobojenoj kontroli, čime se zanemaruje rasipanje u punom panelu.
- Pomeranje gejtova odoka od uzorka do uzorka.
- Prijavljivanje procenata od cele datoteke umesto od nadređene populacije.
- Premalo događaja: ispod oko 100 događaja u gejtu procenat je veoma nepouzdan.

## Izveštavanje

Navedite procenat zajedno sa nadređenom populacijom („45% CD3+ T-limfocita“), broj događaja i način na koji je granica postavljena.`,
    },
  },
};
