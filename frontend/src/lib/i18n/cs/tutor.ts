// Tutor průtokové cytometrie (panel a šestnáct článků) a kvíz.
export default {
  categories: {
    fundamentals: "Základy",
    gating: "Gatování",
    compensation: "Kompenzace",
    transforms: "Transformace",
    markersPanels: "Markery a panely",
    qualityControl: "Kontrola kvality",
    analysis: "Analýza",
  },
  panel: {
    title: "Tutor průtokové cytometrie",
    search: "Hledat témata...",
    allTopics: "Všechna témata",
    resultsFor: {
      one: "{count} výsledek pro „{query}“",
      few: "{count} výsledky pro „{query}“",
      many: "{count} výsledku pro „{query}“",
      other: "{count} výsledků pro „{query}“",
    },
    noTopics: "Nenalezena žádná témata",
    tryAnother: "Zkuste jiný hledaný výraz",
    back: "Zpět na témata",
    related: "Související témata",
    askAi: "Požádat AI o vysvětlení na mých datech",
    askQuestion: "Vysvětli podrobněji téma „{title}“, pokud možno na příkladech z mých aktuálních dat.",
  },
  quiz: {
    title: "Kvíz z průtokové cytometrie",
    score: "Skóre:",
    scoreValue: "{correct}/{total}",
    noFile: "Není načten žádný soubor. Otevřete soubor FCS, abyste mohli začít kvíz.",
    heading: "Otestujte své znalosti",
    intro: "Kvízové otázky vytvořené AI podle vašich skutečných dat v {file}. Začněte výběrem obtížnosti a tématu.",
    difficulty: "Obtížnost",
    difficulties: { beginner: "Začátečník", intermediate: "Pokročilý", advanced: "Expert" },
    topic: "Téma",
    topics: {
      general: "Obecné",
      gating: "Gatování",
      compensation: "Kompenzace",
      transforms: "Transformace",
      qc: "Kontrola kvality",
      populations: "Populace",
    },
    generate: "Vytvořit otázku",
    configureFirst: "Nejprve v nastavení nastavte poskytovatele AI.",
    resetScore: "Vynulovat skóre",
    noFileLoaded: "Není načten žádný soubor. Nejprve otevřete soubor FCS.",
    noProvider: "Není nastaven žádný poskytovatel AI.",
    unparsable: "Z odpovědi AI se nepodařilo získat otázku. Zkuste to znovu.",
    generating: "Analýza vašich dat a sestavování otázky...",
    question: "Otázka {number}",
    showHint: "Zobrazit nápovědu",
    hint: "Nápověda:",
    toolCalls: {
      one: "Použito {count} volání nástroje",
      few: "Použita {count} volání nástrojů",
      many: "Použito {count} volání nástrojů",
      other: "Použito {count} volání nástrojů",
    },
    yourAnswer: "Vaše odpověď",
    answerPlaceholder: "Sem napište odpověď...",
    check: "Zkontrolovat odpověď",
    checking: "Kontrola...",
    evaluating: "Hodnocení vaší odpovědi...",
    changeSettings: "Změnit nastavení",
    next: "Další otázka",
  },
  articles: {
    whatIsFlowCytometry: {
      title: "Co je průtoková cytometrie?",
      summary: "Průtoková cytometrie měří fyzikální a chemické vlastnosti buněk, které v proudu kapaliny procházejí laserovým paprskem.",
      body: `## Jak funguje

1. **Příprava vzorku**: buňky se suspendují v kapalině a obarví fluorescenčními protilátkami nebo barvivy.
2. **Hydrodynamická fokusace**: nosná kapalina (sheath) seřadí buňky tak, aby lasery míjely jednotlivě.
3. **Osvit laserem**: každá buňka protne jeden nebo více laserových paprsků.
4. **Detekce**: detektory zachytí rozptýlené světlo a fluorescenci, kterou každá buňka vyzařuje.
5. **Digitalizace**: z každého pulzu se stanou čísla — jeden řádek na buňku (*událost*), jeden sloupec na parametr.

## Hlavní měření

- **Přímý rozptyl (FSC)**: světlo rozptýlené ve směru paprsku, souvisí s velikostí buňky.
- **Boční rozptyl (SSC)**: světlo rozptýlené pod úhlem 90°, souvisí s granularitou a vnitřní složitostí.
- **Fluorescence**: světlo vyzařované fluorochromy, které prozrazuje, jaké markery buňka nese.

## Použití

Imunofenotypizace, analýza buněčného cyklu, apoptóza a viabilita, třídění buněk, detekce vzácných událostí a klinická diagnostika, například typizace leukemií a počty CD4.

## Typická čísla

Vzorek obsahuje desítky tisíc až miliony událostí; moderní přístroje měří 10 až 40 i více parametrů na buňku rychlostí tisíců buněk za sekundu.`,
    },
    scatterParameters: {
      title: "Přímý a boční rozptyl",
      summary: "FSC ukazuje velikost buňky, SSC její vnitřní složitost. Společně oddělují hlavní buněčné populace.",
      body: `## Přímý rozptyl (FSC)

Přímý rozptyl je světlo ohnuté pod malými úhly ve směru laserového paprsku. Větší buňky rozptylují dopředu více světla, takže FSC je hrubou mírou **velikosti**. Závisí také na indexu lomu a na tom, zda je buňka živá.

## Boční rozptyl (SSC)

Boční rozptyl se zachycuje přibližně pod úhlem 90° k paprsku. Roste s **granularitou a vnitřní složitostí**: granula, laločnaté jádro i záhyby membrány rozptylují světlo do stran.

## Rozpoznání krvinek podle rozptylu

V grafu FSC proti SSC u lyzované krve:

- **Lymfocyty**: nízký FSC, nízký SSC — těsný shluk.
- **Monocyty**: vyšší FSC, střední SSC.
- **Granulocyty**: vysoký SSC díky granulům.
- **Debris a mrtvé buňky**: velmi nízký FSC, obvykle se vylučují jako první.

## FSC-A, FSC-H a FSC-W

Každý pulz popisuje jeho **plocha (A)**, **výška (H)** a **šířka (W)**. Plocha je integrál pulzu a nejlepší míra celkového signálu; výška je jeho vrchol. U jednotlivé buňky jsou plocha a výška úměrné, kdežto dvě slepené buňky dají delší pulz s větší plochou při stejné výšce — proto se k hledání dubletů používá FSC-A proti FSC-H.`,
    },
    fluorescencePrinciples: {
      title: "Fluorescence v průtokové cytometrii",
      summary: "Fluorochromy pohlcují laserové světlo a vyzařují na delších vlnových délkách. Každý detektor zachycuje určitý rozsah emise.",
      body: `## Excitace a emise

Fluorochrom pohlcuje světlo ve svém **excitačním** rozsahu a znovu ho vyzařuje na delší vlnové délce ve svém **emisním** rozsahu (Stokesův posun). Každý laser (například 405, 488, 561 a 640 nm) excituje fluorochromy, které na jeho vlnové délce absorbují.

## Detektory a filtry

Pásmové filtry posílají každou část spektra do vlastního detektoru, takže každý detektor zachycuje jedno emisní okno — jeden *kanál*, například FITC nebo PE.

## Spektrální překryv

Emisní spektra jsou široká: část světla fluorochromu dopadá do detektorů sousedů. Tento **přesah (spillover)** se opravuje kompenzací.

## Běžné fluorochromy

- **FITC** a **Alexa Fluor 488**: modrý laser, zelená emise.
- **PE**: velmi jasný, modrý nebo žlutozelený laser.
- **APC**: červený laser, jasný.
- **Tandemová barviva** (PE-Cy7, APC-Cy7): emise daleko v červené oblasti, mohou však degradovat.
- Barviva **Brilliant Violet**: fialový laser, mnoho barev.

## Jas

Jas závisí na fluorochromu i na přístroji. PE a APC jsou jasné; FITC a Pacific Blue jsou slabší.

## Tip pro návrh panelu

Jasné fluorochromy přidělte markerům s nízkou expresí a slabé fluorochromy markerům, kterých je hojně.`,
    },
    gatingBasics: {
      title: "Co je gatování?",
      summary: "Gatování je výběr určitých buněčných populací kreslením oblastí v bodových grafech nebo histogramech.",
      body: `## Proč gatovat?

Vzorek je směsí mnoha typů buněk s debris, mrtvými buňkami a dublety. Gatováním ponecháte události, které patří k populaci, již chcete studovat, takže statistiky popisují jen tuto populaci.

## Typy gatů

- **Obdélník**: rámeček na dvou parametrech.
- **Polygon**: volný tvar pro nepravidelné shluky.
- **Elipsa**: ovál kolem zaoblené populace.
- **Kvadrant**: čtyři oblasti z jednoho průsečíku, pro dva markery najednou (CD4+CD8−, CD4+CD8+ …).
- **Interval**: rozmezí na jednom parametru, kreslené v histogramu.

## Příklad hierarchie

1. Buňky: FSC-A proti SSC-A, bez debris.
2. Singlety: FSC-A proti FSC-H.
3. Živé buňky: negativní na barvivo viability.
4. T-lymfocyty: CD3+.
5. Pomocné a cytotoxické T-lymfocyty: CD4+ a CD8+.

Každý gate se uplatňuje **uvnitř** svého nadřazeného gatu, takže jeho procenta se vztahují k nadřazené populaci.

## Osvědčené postupy

- Začněte zeširoka a postupně zužujte.
- Hranice stanovujte podle kontrol (FMO, neobarvená kontrola), ne jen od oka.
- Ve všech vzorcích jednoho experimentu používejte stejné gaty.
- Gaty ověřujte back-gatingem.`,
    },
    doubletDiscrimination: {
      title: "Vyloučení dubletů (gatování singletů)",
      summary: "Dublety jsou dvě buňky změřené jako jedna událost. K jejich rozpoznání a vyloučení použijte FSC-A proti FSC-H.",
      body: `## Co je dublet?

Když laserem projdou dvě buňky současně, vytvoří jednu událost s přibližně dvojnásobným signálem. Dublet buňky CD4+ a buňky CD8+ vypadá jako dvojitě pozitivní buňka, která neexistuje.

## Rozpoznání dubletů

Vyneste **FSC-A** (plocha) proti **FSC-H** (výška):

- **Singlety** leží na úzké diagonále: plocha i výška rostou spolu.
- **Dublety** leží pod ní, vpravo: jejich pulz je delší, takže plocha je při stejné výšce větší.

Jako druhou kontrolu lze použít SSC-A proti SSC-H nebo FSC-H proti FSC-W.

## Nastavení gatu

Nakreslete úzký polygon podél diagonály, ponechte hlavní populaci a vynechte události, které se odchylují k větší ploše. Ve většině vzorků tvoří singlety 85–95 % buněk.

## Proč to funguje

Výšky pulzu je dosaženo, jakmile je buňka celá v paprsku, ale plocha roste dál, dokud paprskem prochází druhá buňka.

## Cena vynechání

Dublety nadhodnocují dvojitě pozitivní populace, zkreslují analýzu buněčného cyklu (dublet G1 vypadá jako buňka v G2/M) a přidávají falešné vzácné události.`,
    },
    viabilityGating: {
      title: "Gatování viability",
      summary: "Mrtvé buňky vážou protilátky nespecificky. K jejich rozpoznání a vyloučení použijte barviva viability.",
      body: `## Proč vylučovat mrtvé buňky?

Mrtvé a odumírající buňky mají propustné membrány, nespecificky vážou protilátky a často vykazují autofluorescenci. Vytvářejí falešně pozitivní signály a rozmazávají populace.

## Typy barviv viability

- **DNA barviva neprocházející membránou** (propidium jodid, 7-AAD, DAPI): proniknou jen do buněk s poškozenou membránou. Musí zůstat v pufru a po fixaci je nelze použít.
- **Barviva reagující s aminy (fixovatelná)**: vážou bílkoviny; mrtvé buňky s otevřenými membránami přijmou mnohem více barviva. Vydrží fixaci i permeabilizaci.

## Nastavení gatu

1. Nejprve vygatujte buňky a singlety.
2. Vyneste barvivo viability proti parametru rozptylu nebo do histogramu.
3. Ponechte populaci negativní (slabou) na barvivo: to jsou živé buňky.
4. Pomocí kontroly s buňkami usmrcenými teplem zjistěte, kam padají mrtvé buňky.

## Očekávané výsledky

Čerstvá krev má obvykle přes 95 % živých buněk; kultivované nebo rozmrazené buňky mohou mít mnohem méně. Vzorek s mnoha mrtvými buňkami si zaslouží poznámku ve zprávě, protože zbývající populace mohou být zkreslené.`,
    },
    gatingHierarchy: {
      title: "Osvědčené postupy pro hierarchii gatování",
      summary: "Dobře stavěná hierarchie gatování zajistí čistá data tím, že před fenotypizací systematicky odstraní artefakty.",
      body: `## Standardní hierarchie imunofenotypizace

1. **Čas**: odstraňte výkyvy a přerušení průtoku (Time proti fluorescenčnímu kanálu).
2. **Rozptyl**: buňky na FSC-A proti SSC-A, bez debris.
3. **Singlety**: FSC-A proti FSC-H.
4. **Viabilita**: živé buňky, negativní na barvivo viability.
5. **Linie**: leukocyty CD45+, pak T-lymfocyty CD3+, B-lymfocyty CD19+, NK buňky CD56+…
6. **Subpopulace**: T-lymfocyty CD4+ a CD8+, paměťové a naivní subpopulace a tak dále.

## Hlavní zásady

- Artefakty odstraňujte **před** fenotypizací: každý čisticí krok chrání všechny gaty pod ním.
- Gatujte na parametrech, které populace oddělují nejlépe.
- Hranice slabých markerů umisťujte pomocí kontrol FMO (fluorescence minus one).
- Gaty pojmenovávejte srozumitelně, například „T-lymfocyty CD4+“ místo „Gate 7“.

## Back-gating

Zobrazte konečnou populaci v grafech jejích předků. Leží-li v každém nadřazeném gatu pohodlně uvnitř, je hierarchie v pořádku; je-li useknutá, je některý nadřazený gate příliš těsný.

## Vykazování

Uveďte celou hierarchii s počtem událostí každé populace a jejím procentem z nadřazené populace a popište, které kontroly určily hranice.`,
    },
    whatIsCompensation: {
      title: "Co je kompenzace?",
      summary: "Kompenzace opravuje spektrální překryv fluorochromů tím, že od signálu v každém detektoru odečte přesah.",
      body: `## Proč je potřeba?

Emise fluorochromu dopadá i mimo jeho vlastní detektor. Světlo FITC se například objevuje i v detektoru PE, takže buňky jasné ve FITC vypadají PE-pozitivně, i když žádné PE nenesou.

## Měření přesahu

Jednobarevné kontroly — buňky nebo kuličky, každá s jedním fluorochromem — ukazují, kolik z každého fluorochromu dopadá do každého detektoru. Tento podíl je jeho **přesah (spillover)**.

## Matice přesahu a kompenzační matice

- **Matice přesahu** uvádí pro každý fluorochrom (řádek) podíl jeho signálu v každém detektoru (sloupec).
- **Kompenzační matice** je její inverzí.
- Soubory FCS často nesou matici přístroje v klíčovém slově \`$SPILLOVER\` nebo \`$COMP\`.

## Korekce

Vynásobením naměřených hodnot každé události kompenzační maticí získáte hodnoty, které by dal každý fluorochrom samostatně. Kompenzované populace stojí rovně vůči osám, místo aby se šikmo naklápěly.

## Zásadní pravidla

1. Kontrola musí být alespoň tak jasná jako vzorek.
2. Použijte stejnou šarži fluorochromu jako ve vzorku (zejména u tandemových barviv).
3. S kontrolou zacházejte přesně jako se vzorkem.
4. Kompenzujte dříve, než začnete gatovat na fluorescenci.`,
    },
    compensationArtifacts: {
      title: "Artefakty kompenzace",
      summary: "Překompenzace a podkompenzace vytvářejí typické artefakty. Naučte se je rozpoznat a opravit.",
      body: `## Podkompenzace

Odečítá se příliš málo přesahu. Buňky pozitivní na jeden marker se **šikmo zvedají** do sousedního kanálu a vypadají falešně dvojitě pozitivní.

## Překompenzace

Odečítá se příliš mnoho. Jednoduše pozitivní buňky se v sousedním kanálu ohýbají **pod nulu** a negativní populace vypadají stlačené dolů nebo rozštěpené.

## Jak to zkontrolovat

- Prohlédněte si každou dvojici silně se překrývajících fluorochromů v dvourozměrném grafu.
- Medián pozitivní populace v druhém kanálu by měl odpovídat mediánu negativní populace.
- Porovnejte s jednobarevnými kontrolami.

## Rozptyl signálu

Ani dokonalá kompenzace neodstraní **chybu rozptylu (spreading error)**: fotonový šum jasného signálu po odečtení rozšíří sousední kanál. Nejde o chybu matice; omezuje to, jak slabý marker lze vedle jasného ještě rozlišit. Pro koexprimované markery volte fluorochromy s malým překryvem.

## Časté chyby

- Kontroly slabší než vzorek.
- Různé šarže tandemových barviv.
- Autofluorescentní buňky použité jako kontrola pro slabý kanál.
- Úprava matice od oka, dokud graf „nevypadá dobře“, místo jejího změření.`,
    },
    transformsOverview: {
      title: "Transformace dat: lineární, logaritmická, logicle",
      summary: "Transformace přeškálují data pro zobrazení. Lineární pro rozptyl, logicle/biexponenciální pro fluorescenci.",
      body: `## Lineární

Hodnoty tak, jak byly naměřeny. Nejlepší pro parametry **rozptylu**, jejichž populace mají v celém rozsahu podobný rozptyl, a pro obsah DNA.

## Logaritmická

Stlačí široký rozsah do dekád, takže slabé i jasné populace se vejdou na jednu osu. Neumí zobrazit nulové ani záporné hodnoty, které vznikají kompenzací — ty se hromadí na ose.

## Logicle (biexponenciální)

Lineární kolem nuly a dál od ní logaritmická. Záporné hodnoty po kompenzaci zůstávají viditelné a negativní populace vypadá jako souměrný mrak místo stěny na ose. Je to obvyklá volba pro **kompenzovanou fluorescenci**. Její parametry určují horní mez škály, počet dekád a šířku lineární oblasti.

## Arcsinh

Inverzní hyperbolický sinus, lineární u nuly a dál od ní logaritmický, s jedním kofaktorem, který určuje šířku lineární části. Běžný v hmotnostní cytometrii (kofaktor asi 5) a u spektrálních dat (asi 150).

## Kdy kterou použít

- Rozptyl: lineární.
- Kompenzovaná fluorescence: logicle nebo arcsinh.
- Nekompenzovaná fluorescence bez záporných hodnot: logaritmická.

Transformace mění jen zobrazení: gaty a statistiky zachovávají hodnoty dat.`,
    },
    commonMarkers: {
      title: "Běžné povrchové markery",
      summary: "CD3, CD4, CD8, CD19, CD56 a další markery identifikují určité populace imunitních buněk.",
      body: `## T-lymfocyty

- **CD3**: komplex T-buněčného receptoru, na všech T-lymfocytech.
- **CD4**: pomocné T-lymfocyty (slabě i na monocytech).
- **CD8**: cytotoxické T-lymfocyty (i na části NK buněk).
- **CD45RA / CD45RO, CCR7, CD27, CD28**: naivní, centrální paměťové, efektorové paměťové a efektorové subpopulace.
- **CD25, CD127, FOXP3**: regulační T-lymfocyty (CD25 vysoký, CD127 nízký).

## B-lymfocyty

- **CD19** a **CD20**: B-lymfocyty.
- **CD27**, **IgD**: paměťové a naivní B-lymfocyty.
- **CD38**, **CD138**: plazmablasty a plazmatické buňky.

## NK buňky

- **CD56** s **CD16**, na CD3-negativních buňkách: NK buňky CD56-bright (regulační) a CD56-dim CD16+ (cytotoxické).

## Myeloidní buňky

- **CD14**: klasické monocyty; **CD16** označuje neklasické.
- **CD11b**, **CD11c**, **CD33**: myeloidní a dendritické buňky.
- **HLA-DR**: buňky prezentující antigen.

## Univerzální markery

- **CD45**: všechny leukocyty, jasnější na lymfocytech než na granulocytech.
- **Barvivo viability** patří do každého panelu.`,
    },
    tCellPanel: {
      title: "Panel pro imunofenotypizaci T-lymfocytů",
      summary: "Základní panel T-lymfocytů identifikuje T-lymfocyty CD3+ a jejich subpopulace CD4+/CD8+ s vyloučením mrtvých buněk.",
      body: `## Minimální čtyřbarevný panel

| Marker | Fluorochrom | Účel |
|---|---|---|
| CD3 | FITC | T-lymfocyty |
| CD4 | PE | pomocné T-lymfocyty |
| CD8 | APC | cytotoxické T-lymfocyty |
| Viabilita | 7-AAD | vyloučení mrtvých buněk |

## Rozšířený osmibarevný panel

Přidejte **CD45** (leukocyty), **CD45RA** a **CCR7** (naivní a paměťové subpopulace) a **CD25** nebo **CD127** (regulační T-lymfocyty), s jasnými fluorochromy pro slabší markery.

## Strategie gatování

1. Buňky na FSC-A proti SSC-A.
2. Singlety na FSC-A proti FSC-H.
3. Živé buňky: negativní na barvivo viability.
4. Lymfocyty, pak T-lymfocyty CD3+.
5. CD4 proti CD8 na T-lymfocytech: CD4+CD8−, CD4−CD8+ a malé dvojitě pozitivní a dvojitě negativní skupiny.
6. Pro paměťové subpopulace: CD45RA proti CCR7 zvlášť na buňkách CD4+ a CD8+.

## Očekávané výsledky v krvi zdravých dospělých

- T-lymfocyty: asi 60–80 % lymfocytů.
- CD4+: asi 30–60 % lymfocytů; CD8+: asi 15–40 %.
- Poměr CD4/CD8: zhruba 1 až 3.

Referenční rozmezí se liší mezi laboratořemi a s věkem; porovnávejte s vlastními.`,
    },
    panelDesign: {
      title: "Tipy pro návrh panelu protilátek",
      summary: "Přizpůsobte jas fluorochromu hustotě antigenu. Omezte spektrální překryv mezi koexprimovanými markery.",
      body: `## 1. Přizpůsobte jas expresi

Jasné fluorochromy (PE, APC, BV421) patří markerům se slabou expresí nebo vzácným; slabé fluorochromy (FITC, Pacific Blue) hojným markerům, jako je CD3 nebo CD45.

## 2. Držte překryv daleko od koexprimovaných markerů

Markery na stejných buňkách by měly být v kanálech, které do sebe téměř nepřesahují. Markery na různých buňkách (CD3 a CD19) mohou bez obav sdílet sousední kanály.

## 3. Myslete na rozptyl signálu

Přesah z jasného signálu po kompenzaci rozšíří sousední kanál. Slabý marker dejte tam, kam přesahuje málo jasných markerů, a je-li k dispozici, použijte matici rozptylu přesahu (spillover spreading matrix) přístroje.

## 4. Naplánujte kontroly

- **Kompenzační kontroly**: jedna jednobarevná kontrola pro každý fluorochrom.
- **Kontroly FMO** (fluorescence minus one): všechna barvení kromě jednoho, k umístění hranice daného markeru.
- **Izotypové kontroly**: omezeně užitečné; kontroly FMO bývají lepší.
- **Biologické kontroly**: nestimulované vzorky, známé pozitivní a negativní vzorky.

## 5. Titrujte každou protilátku

Vyzkoušejte ředicí řadu a zvolte koncentraci s nejlepším oddělením pozitivních a negativních buněk (nejvyšší staining index), nikoli tu s nejsilnějším signálem.`,
    },
    instrumentQc: {
      title: "QC a kalibrace přístroje",
      summary: "Denní QC s kalibračními kuličkami zajišťuje, že přístroj podává v čase stálý výkon.",
      body: `## Denní kroky QC

1. **Kalibrační kuličky**: změřte kuličky výrobce a ověřte, že citlivost a rozlišení každého detektoru jsou v mezích.
2. **Seřízení a zpoždění laserů**: variační koeficienty (CV) kuliček ukazují, zda jsou lasery seřízené; rostoucí CV naznačuje rozladění.
3. **Fluidika**: ověřte, že je průtok stabilní — bez bublin, ucpání a změn tlaku. Sledujte stálou rychlost událostí a plochý graf Time.
4. **Sledování citlivosti**: denně zaznamenávejte mediány intenzit kuliček a napětí detektorů, aby byl drift vidět v grafu.

## Standardizace mezi dny

Používejte každý den stejné cílové intenzity kuliček, v rámci studie držte napětí pevná a u dlouhých studií měřte referenční vzorek.

## Kdy zbystřit

- CV kuliček zřetelně nad obvyklými hodnotami.
- Mediány kuliček odchýlené od cílových hodnot o více než asi 10 %.
- Nestabilní rychlost událostí nebo graf Time s mezerami a výkyvy.
- Náhlá změna po servisu, výměně laseru nebo nových filtrech.

Když QC neprojde, opravte přístroj dřív, než začnete měřit vzorky: data naměřená na driftujícím přístroji nelze dodatečně plně opravit.`,
    },
    mfiInterpretation: {
      title: "MFI: průměrná, nebo mediánová intenzita fluorescence",
      summary: "MFI kvantifikuje úroveň exprese. Medián má přednost před průměrem, protože je odolný vůči odlehlým hodnotám.",
      body: `## Průměr, medián a geometrický průměr

- **Průměr**: aritmetický průměr. Několik velmi jasných událostí ho vytáhne nahoru.
- **Medián**: prostřední hodnota. Odolný vůči odlehlým hodnotám a zešikmeným rozdělením.
- **Geometrický průměr**: průměr logaritmů; dříve sloužil jako přiblížení mediánu lognormálních dat, není však definován pro nulové a záporné hodnoty, které kompenzovaná data obsahují.

## Který použít

**Medián** je u fluorescence obvyklá volba: popisuje typickou buňku a nenarušují ho záporné ani odlehlé hodnoty.

## Co MFI říká

MFI měří, **kolik** markeru buňky nesou, ne kolik buněk ho nese. Dva vzorky mohou mít stejné procento pozitivních buněk s velmi odlišnou úrovní exprese.

## Upozornění

- MFI závisí na přístroji, napětích a fluorochromu: porovnávejte jen v rámci jednoho experimentu, nebo použijte kalibrační kuličky.
- Vždy uveďte, kterou populaci a kterou statistiku vykazujete.
- Porovnávejte MFI vygatované populace, ne celého souboru.

## Staining index

Staining index měří, jak dobře barvení odděluje pozitivní buňky od negativních: (medián pozitivních − medián negativních) děleno dvojnásobkem směrodatné odchylky negativních buněk.`,
    },
    percentPositive: {
      title: "Procento pozitivních a nastavení gatu",
      summary: "Procento událostí v gatu silně závisí na tom, kde leží jeho hranice.",
      body: `## Proč na hranici záleží

U zřetelně oddělených populací malý posun gatu změní málo. U spojitého pásma slabé exprese může posun hranice změnit procento i několikanásobně.

## Stanovení hranic podle kontrol

- **Kontroly FMO**: vzorek obarvený všemi markery kromě jednoho ukazuje, kde v úplném panelu končí buňky negativní na tento marker, včetně rozptylu od ostatních fluorochromů. Pro slabé markery je to nejlepší vodítko.
- **Izotypové kontroly**: odhadují nespecifickou vazbu, ale od skutečné protilátky se liší v mnoha ohledech; používejte je opatrně.
- **Biologické kontroly**: nestimulované proti stimulovaným buňkám nebo známé pozitivní a negativní populace ve stejném vzorku.

## Časté chyby

- Nastavení gatu podle neobarvené kontroly, které přehlíží rozptyl v úplném panelu.
- Posouvání gatů od oka ze vzorku na vzorek.
- Vykazování procent z celého souboru místo z nadřazené populace.
- Příliš málo událostí: pod asi 100 událostmi v gatu je procento velmi nejisté.

## Vykazování

Uveďte procento spolu s nadřazenou populací („45 % T-lymfocytů CD3+“), počet událostí a způsob, jakým byla hranice stanovena.`,
    },
  },
};
