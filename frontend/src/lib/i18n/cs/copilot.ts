// Panel Copilota: režimy, záhlaví, karty modelu gatování, zprávy a chyby, navržené kroky s jejich
// poznámkami (i odznaky v panelu gatů), export konverzace a zprávy jádra o zastavení.
import { stopMessageTexts } from "../backendMessages";

const drawOrChoose = "Gate můžete nakreslit přímo v grafu, nebo v Nastavení AI vybrat model s lepšími naměřenými výsledky v této úloze.";
const nameTheChannel =
  "Pokud některý kanál {markers} skutečně nese, pojmenujte ho v Upravit názvy parametrů; jinak požádejte o gate, který tento panel umožňuje.";

// The assistant's stop messages, with the sentence on the actions still awaiting approval.
const backend = stopMessageTexts(
  {
    maxIterations: {
      first: "Zastaveno po {iterations} krocích, aniž by byl požadavek dokončen.",
      second: "Požádejte mě o pokračování, nebo zkuste užší požadavek — k dokončení obvykle stačí jedna populace najednou.",
    },
    gateRetry: {
      first:
        "Zastaveno po {attempts} pokusech umístit gate. Každý popisoval oblast, která na dotčených kanálech nemohla obsahovat žádné události, takže žádný nebyl vytvořen.",
      second: `Obvykle to znamená, že model před volbou souřadnic nečte rozsahy kanálů. ${drawOrChoose}`,
    },
    gateRetryNaming: {
      first:
        "Zastaveno po {attempts} pokusech umístit gate. Každý byl odmítnut, protože jeho název nebo kanály neodpovídaly tomuto panelu — například marker, který nenesou kanály gatu ani jeho nadřazené gaty — takže žádný nebyl vytvořen.",
      second:
        "Zkontrolujte, zda jsou požadované markery přiřazeny ke kanálům tohoto souboru (zobrazovaný název kanálu nastavíte v Upravit názvy parametrů), nebo gate nakreslete přímo v grafu.",
    },
    gateRetryMixed: {
      first:
        "Zastaveno po {attempts} pokusech umístit gate. Byly odmítnuty z různých důvodů — souřadnice, které nemohly obsahovat žádné události, nebo název či kanály neodpovídající tomuto panelu — takže žádný nebyl vytvořen.",
      second: drawOrChoose,
    },
    gateRetryProvenance: {
      first:
        "Zastaveno po {attempts} pokusech umístit gate. Každý byl odmítnut, protože jeho hranice model zadal sám, místo aby je z tohoto souboru změřily nástroje gatování Morvantix, takže žádný nebyl vytvořen.",
      second: "Zeptejte se znovu a uveďte populaci, aby se použily měřicí nástroje, nebo gate nakreslete přímo v grafu.",
    },
    repeatStop: {
      first: "Zastaveno, protože {repeats}krát po sobě byly navrženy gaty, které už čekaly na vaše schválení.",
      second: "Projděte je níže a pak mě požádejte o další populaci.",
    },
    missingMarker: {
      first:
        "Tento soubor nemá samostatný kanál {markers}, takže nemohu vygatovat populaci definovanou pomocí {markers}. Místo náhrady jiným kanálem byla práce zastavena.",
      second: nameTheChannel,
    },
    missingMarkers: {
      first:
        "Tento soubor nemá samostatné kanály {markers}, takže nemohu vygatovat populace jimi definované. Místo náhrady jinými kanály byla práce zastavena.",
      second: nameTheChannel,
    },
    contextFull: {
      first: "Zastaveno, protože tato konverzace zaplnila kontextové okno místního modelu.",
      second: "Chcete-li pokračovat, začněte novou konverzaci, nebo žádejte o méně populací najednou.",
    },
  },
  {
    own: {
      one: "{count} akce navržená cestou zůstává nedotčená a dál čeká na vaše schválení.",
      few: "{count} akce navržené cestou zůstávají nedotčené a dál čekají na vaše schválení.",
      many: "{count} akce navržené cestou zůstává nedotčeno a dál čeká na vaše schválení.",
      other: "{count} akcí navržených cestou zůstává nedotčeno a dál čeká na vaše schválení.",
    },
    earlier: {
      one: "{count} akce navržená dříve v této konverzaci zůstává nedotčená a dál čeká na vaše schválení.",
      few: "{count} akce navržené dříve v této konverzaci zůstávají nedotčené a dál čekají na vaše schválení.",
      many: "{count} akce navržené dříve v této konverzaci zůstává nedotčeno a dál čeká na vaše schválení.",
      other: "{count} akcí navržených dříve v této konverzaci zůstává nedotčeno a dál čeká na vaše schválení.",
    },
  },
);

export default {
  modes: { copilot: "Copilot", tutor: "Tutor", tutorTip: "Jen pro čtení: učí na vašich datech; gaty nemění" },
  header: {
    gatingModel: "Model gatování",
    gatingModelRunning: "Model gatování… {seconds} s",
    runGatingModel: "Spustit model gatování Morvantix",
    runGatingModelEta: "Spustit model gatování Morvantix — {estimate} na CPU tohoto počítače",
    exportConversation: "Exportovat konverzaci…",
    clearChat: "Vymazat konverzaci",
    settings: "Nastavení AI",
    close: "Zavřít",
  },
  estimate: { minutes: "asi {count} min", aboutAMinute: "asi minutu", estimated: "{estimate} (odhad)" },
  gx4: {
    runningTitle: "Model gatování Morvantix — běží",
    planRunningTitle: "Model gatování Morvantix — běží pro tento požadavek",
    elapsed: "Uplynulo {seconds} s",
    elapsedEta: "Uplynulo {seconds} s · {estimate} na tomto počítači",
    elapsedOverran: "Uplynulo {seconds} s · Trvá déle, než se odhadovalo — stále pracuje",
    runsLocally: "Běží na CPU tohoto počítače — model gatování nepoužívá GPU. Žádný klíč API, žádný jazykový model, nic se neodesílá.",
    offer: "Mohu na tomto souboru nejprve spustit {model} — navrhne celou hierarchii a řekne, kde pomoci nemůže.",
    modelName: "model gatování Morvantix",
    takes: "Zabere {estimate} na CPU tohoto počítače — model gatování nepoužívá GPU. Není potřeba klíč API ani jazykový model.",
    runIt: "Spustit",
    notNow: "Teď ne",
  },
  empty: {
    tutorTitle: "Tutor průtokové cytometrie",
    copilotTitle: "Morvantix AI Copilot",
    tutorWithFile: "Seznamte se s pojmy průtokové cytometrie na příkladech z vašich dat ze souboru {file}.",
    copilotWithFile: "Analyzuji {file}. Ptejte se na svá data, strategie gatování nebo řešení potíží.",
    tutorNoFile: "Požádejte mě o vysvětlení jakéhokoli pojmu z průtokové cytometrie. Vysvětlím ho krok za krokem.",
    copilotNoFile: "Ptejte se na průtokovou cytometrii, získejte pomoc se strategií gatování nebo vyřešte potíže s analýzou.",
    configure: "Začněte nastavením poskytovatele AI",
    tryAsking: "Zkuste se zeptat:",
  },
  errors: {
    notConfigured: "Není nastaven žádný poskytovatel AI. Klikněte na ikonu nastavení a nastavte poskytovatele.",
    ollamaMissingUseBuiltin: "Ollama není nainstalovaná. Pro vestavěný engine máte stažený model {model} — použít raději ten?",
    useBuiltinModel: "Použít {model}",
    ollamaMissingNoBuiltin:
      "Ollama není nainstalovaná. Stáhněte ji z {site}, nainstalujte a zkuste to znovu — nebo si stáhněte vestavěný model v Nastavení AI → Místní LLM (bez dalšího softwaru).",
    openLocalLlm: "Otevřít Nastavení AI",
    builtinModelApplied: "Nyní se používá {model} na vestavěném enginu. Odešlete zprávu znovu.",
    runOnCpu: "Zatím spouštět na CPU",
    cpuFallbackAccepted:
      "Jazykový model poběží na CPU až do zavření aplikace — pomaleji a bez využití GPU. Odešlete zprávu znovu. Chcete-li používat GPU, opravte engine v Nastavení AI.",
  },
  messages: {
    copy: "Kopírovat",
    assistantMark: "AI",
    thinking: "Přemýšlím…",
    analyzing: "Analyzuji…",
    loadingModel:
      "Načítání místního modelu — zatím {seconds} s. První spuštění po restartu čte celý model z disku, což na pomalém disku může trvat několik minut.",
  },
  input: {
    placeholder: "Zeptejte se na svá cytometrická data…",
    placeholderNoProvider: "Nejprve v nastavení nastavte poskytovatele",
    send: "Odeslat",
    context: "Kontext: {file}",
    gateCount: { one: "{count} gate", few: "{count} gaty", many: "{count} gatu", other: "{count} gatů" },
  },
  context: {
    title: "Kontext experimentu",
    experimentType: "Typ experimentu",
    sampleType: "Typ vzorku",
    species: "Druh",
    researchQuestion: "Výzkumná otázka",
    optional: "(nepovinné)",
    placeholder: "Co se snažíte zjistit?",
    select: "-- Vyberte --",
    clearAll: "Vymazat vše",
    experimentTypes: {
      immunophenotyping: "Imunofenotypizace",
      cellCycle: "Buněčný cyklus",
      apoptosis: "Apoptóza",
      proliferation: "Proliferace",
      ics: "Intracelulární barvení cytokinů",
      receptorOccupancy: "Obsazenost receptorů",
      rareEvent: "Detekce vzácných událostí",
      other: "Jiné",
    },
    sampleTypes: {
      pbmc: "PBMC",
      wholeBlood: "Plná krev",
      boneMarrow: "Kostní dřeň",
      spleen: "Slezina",
      lymphNode: "Lymfatická uzlina",
      tumor: "Nádor",
      cellLine: "Buněčná linie",
      other: "Jiné",
    },
    speciesOptions: { human: "Člověk", mouse: "Myš", rat: "Potkan", nhp: "Primát (mimo člověka)", other: "Jiný" },
  },
  suggestions: {
    tutorNoFile: {
      whatIsFlow: "Co je průtoková cytometrie a jak funguje?",
      scatterVsFluorescence: "Vysvětli rozdíl mezi rozptylem a fluorescencí",
      panelDesign: "Jak navrhnout dobrý panel protilátek?",
    },
    tutorNoGates: {
      walkThrough: "Proveď mě krok za krokem gatováním těchto dat",
      parameters: "Jaké parametry jsou v mém souboru a co měří?",
      compensation: "Vysvětli, co s mými daty dělá kompenzace",
    },
    tutorWithGates: {
      populations: "Nauč mě něco o populacích, které mám vymezené",
      percentages: "Proč mají mé gaty právě takové procento?",
      improve: "Jak mohu zlepšit svou strategii gatování?",
    },
    copilotNoFile: {
      experimentTypes: "Jaké typy cytometrických experimentů mohu analyzovat?",
      getStarted: "Jak začít s Morvantix?",
      compensation: "Vysvětli kompenzaci v průtokové cytometrii",
    },
    suggestStrategy: "Navrhni strategii gatování pro {file}",
    identifyPopulations: "Pomoz mi rozpoznat hlavní buněčné populace",
    transforms: "Jaké transformace použít pro mé fluorescenční kanály?",
    summarize: "Shrň statistiky mých vygatovaných populací",
    expectedRanges: "Jsou procenta mých gatů v očekávaném rozmezí?",
    omip: "Který panel OMIP odpovídá mým markerům?",
    showParameters: "Ukaž mi parametry dostupné v {file}",
  },
  toolCard: {
    refused: "odmítnuto",
    notRun: "nespuštěno",
    failed: "selhalo",
    args: "Argumenty:",
    result: "Výsledek:",
    tools: {
      list_parameters: "Vypsat parametry",
      get_sample_metadata: "Načíst metadata",
      get_statistics: "Načíst statistiky",
      create_gate: "Vytvořit gate",
      evaluate_gate: "Vyhodnotit gate",
      list_gates: "Vypsat gaty",
      set_plot_parameters: "Nastavit osy grafu",
      set_transform: "Nastavit transformaci",
      suggest_gating_strategy: "Navrhnout strategii",
      analyze_distributions: "Analyzovat rozdělení",
      name_populations: "Pojmenovat populace",
      toggle_compensation: "Přepnout kompenzaci",
      delete_gate: "Smazat gate",
      rename_gate: "Přejmenovat gate",
      run_auto_gate: "Spustit automatické gatování",
      predict_populations: "Spustit model gatování (GX-4)",
      apply_model_gates: "Použít gaty modelu",
      propose_singlet_gate: "Vypočítat gate singletů",
      propose_scatter_gate: "Vypočítat gate rozptylu",
      find_threshold: "Najít práh",
      run_statistical_test: "Provést statistický test",
      get_compensation_matrix: "Načíst kompenzační matici",
      build_figure: "Sestavit obrázek",
      export_figure: "Exportovat obrázek",
    },
  },
  actions: {
    movedUnder: "„{gate}“ byl umístěn pod „{parent}“, gate kontroly kvality navržený po něm, aby hierarchie vedla rozptyl → singlety → linie.",
    unmatchedNumbers:
      "Asistent zde napsal {numbers}, což Morvantix nedokázal přiřadit k žádné hodnotě, kterou sám vypočítal. Čísla berte ze seznamu gatů a z tabulky statistik.",
    figureExperimental:
      "Obrázky z místního modelu jsou experimentální: model může vynechat volby, o které jste požádali, třeba chybové úsečky nebo typ grafu. Než obrázek použijete, zkontrolujte ho v Tvůrci grafů.",
    proposedSteps: "Navržené kroky — každý schvalte, nebo přeskočte:",
    applyAll: "Použít vše",
    apply: "Použít",
    skip: "Přeskočit",
    applied: "✓ použito",
    failed: "selhalo",
    skipped: "přeskočeno",
    dataDrivenBadge: "z dat — předběžné, zkontrolujte",
    lowConfidenceBadge: "nízká spolehlivost — zkontrolujte v grafu",
    computedBadge: "vypočteno z dat",
    setAxes: "Změnit osy grafu na {x} proti {y}",
    setTransform: "Nastavit transformaci osy {axis} na {transform}",
    enableCompensation: "Zapnout kompenzaci",
    disableCompensation: "Vypnout kompenzaci",
    toggleCompensation: "Přepnout kompenzaci",
    deleteGate: "Smazat gate: {id}",
    renameGate: "Přejmenovat gate na: {name}",
    unknown: "Neznámá akce",
    unnamed: "bez názvu",
    gateTypes: {
      quadrant: "kvadrant",
      boolean: "logický",
      rectangle: "obdélník",
      polygon: "polygon",
      ellipse: "elipsa",
      range: "interval",
      gate: "gate",
    },
    createGate: "Vytvořit gate „{name}“ (typ: {type})",
    createGateUnder: "Vytvořit gate „{name}“ pod {parent} (typ: {type})",
    polygonVertices: {
      one: "{x} proti {y}, {count} vrchol",
      few: "{x} proti {y}, {count} vrcholy",
      many: "{x} proti {y}, {count} vrcholu",
      other: "{x} proti {y}, {count} vrcholů",
    },
    applyParentFirst: "Nejprve použijte jeho nadřazený gate „{parent}“.",
    destructiveDelete:
      "Destruktivní: smaže gate, který v této konverzaci nevytvořil Copilot ({origin}). Pokud to opravdu chcete, použijte tento krok samostatně; „{applyAll}“ ho vynechá.",
    superseded: "Nahrazeno pozdějším krokem, který navrhuje tentýž gate — „{applyAll}“ tento krok přeskočí.",
    parentNotApplied: "Nevytvořeno: nadřazený gate „{parent}“ nebyl použit nebo už neexistuje. Gate se nikdy neumístí jinam než pod svůj nadřazený gate.",
    failedWith: "{action}: {error}",
    missingCoordinates: "Nevytvořeno: návrh pro tento gate (typ: {type}) neuvádí {fields} a Morvantix je nehádá. Požádejte Copilota, aby gate změřil znovu.",
    unknownGateType: "Nevytvořeno: „{type}“ není typ gatu, který Morvantix umí vytvořit.",
    unknownAction: "Neprovedeno: „{type}“ není krok, který Morvantix zná.",
    missingStepFields: "Neprovedeno: kroku chybí {fields}, proto se nic nezměnilo.",
    gx4Badge: "GX-4",
    dataDrivenTooltip:
      "Vymezeno nástrojem Morvantix z dat tohoto souboru ({method}, spolehlivost {confidence}), měřeno v {parent}. Předběžné — zkontrolujte ho v grafu nebo vůči kontrole.",
    dataDrivenWholeFile: "celém souboru",
    dataDrivenMethodValley: "údolí hustoty",
    dataDrivenMethodMixture: "směs dvou populací",
    dataDrivenMethodLowerTail: "pod jediným píkem",
    dataDrivenMethodUpperTail: "nad jediným píkem",
    dataDrivenMethodQuadrants: "kvadranty",
    dataDrivenConfidenceHigh: "vysoká",
    dataDrivenConfidenceModerate: "střední",
    dataDrivenConfidenceLow: "nízká",
  },
  refused: {
    rebuiltSingle:
      "Aplikace odmítla první souřadnice navržené pro „{name}“, takže krok níže byl sestaven až poté. Kontrolujte souřadnice uvedené v tomto kroku, ne ve shrnutí výše.",
    rebuiltMultiple: {
      one: "Aplikace odmítla první souřadnice navržené pro {count} gate ({names}), takže jeho krok níže byl sestaven až poté. Kontrolujte souřadnice uvedené v tomto kroku, ne ve shrnutí výše.",
      few: "Aplikace odmítla první souřadnice navržené pro {count} gaty ({names}), takže jejich kroky níže byly sestaveny až poté. Kontrolujte souřadnice uvedené v každém kroku, ne ve shrnutí výše.",
      many: "Aplikace odmítla první souřadnice navržené pro {count} gatu ({names}), takže jejich kroky níže byly sestaveny až poté. Kontrolujte souřadnice uvedené v každém kroku, ne ve shrnutí výše.",
      other:
        "Aplikace odmítla první souřadnice navržené pro {count} gatů ({names}), takže jejich kroky níže byly sestaveny až poté. Kontrolujte souřadnice uvedené v každém kroku, ne ve shrnutí výše.",
    },
    droppedSingle: "Kontroly aplikace odmítly „{name}“, takže se nenabízí. Proč, vysvětlují kroky analýzy níže.",
    droppedMultiple: "Kontroly aplikace odmítly gaty (celkem {count}), takže se nenabízejí ({names}). Proč, vysvětlují kroky analýzy níže.",
    unnamed: "gate",
  },
  export: {
    title: "Exportovat konverzaci",
    intro: "Soubor .zip bude obsahovat:",
    jsonDesc:
      "Každou zprávu, každé volání nástroje s argumenty a výsledkem, navržené kroky a to, jak jste s nimi naložili, poskytovatele a model, časy a spotřebu tokenů.",
    transcriptDesc: "Tutéž konverzaci ve formě čitelné pro člověka.",
    figuresDesc: {
      one: "{count} obrázek, který Copilot v této konverzaci sestavil.",
      few: "{count} obrázky, které Copilot v této konverzaci sestavil.",
      many: "{count} obrázku, které Copilot v této konverzaci sestavil.",
      other: "{count} obrázků, které Copilot v této konverzaci sestavil.",
    },
    never: "Nikdy neobsahuje: data událostí, klíče API ani jiné přihlašovací údaje.",
    redact: "Nahradit názvy souborů a cesty ke složkám zástupnými texty",
    redactHint: "Například {file} a {folder}, v celém exportu stejné.",
    local: "Nic se neodesílá. Sami zvolíte, kam export uložíte a komu ho pošlete.",
    save: "Uložit…",
    saved: "Konverzace uložena jako {file}.",
    what: "Export konverzace",
    fileType: "Archiv ZIP",
  },
  backend,
};
