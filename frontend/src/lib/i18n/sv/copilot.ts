// Copilotpanelen: lägen, rubrik, gatingmodellens kort, meddelanden, fel, de föreslagna stegen med
// sina anteckningar, exporten av konversationen och assistentens stoppmeddelanden.
import { stopMessageTexts } from "../backendMessages";

const drawOrChoose =
  "Du kan rita gaten direkt i diagrammet, eller öppna AI-inställningar och välja en modell med bättre uppmätta resultat för den här uppgiften.";
const nameTheChannel =
  "Om en kanal faktiskt bär {markers} kan du namnge den under Redigera parameternamn; be annars om en gate som den här panelen kan stödja.";

// The assistant's stop messages, with the sentence on the actions still awaiting approval.
const backend = stopMessageTexts(
  {
    maxIterations: {
      first: "Jag stannade efter {iterations} steg utan att bli klar med förfrågan.",
      second: "Be mig fortsätta eller prova en snävare förfrågan – en population i taget brukar räcka för att bli klar.",
    },
    gateRetry: {
      first:
        "Jag stannade efter {attempts} försök att placera en gate. Vart och ett beskrev ett område som inte kunde innehålla några händelser i de berörda kanalerna, så ingen av dem skapades.",
      second: `Det betyder oftast att modellen inte läser kanalernas intervall innan den väljer koordinater. ${drawOrChoose}`,
    },
    gateRetryNaming: {
      first:
        "Jag stannade efter {attempts} försök att placera en gate. Vart och ett avvisades eftersom namnet eller kanalerna inte stämde med den här panelen – till exempel en markör som varken gatens kanaler eller dess föräldragates bär – så ingen av dem skapades.",
      second:
        "Kontrollera att markörerna du bad om är angivna på filens kanaler (en kanals visningsnamn kan anges under Redigera parameternamn), eller rita gaten direkt i diagrammet.",
    },
    gateRetryMixed: {
      first:
        "Jag stannade efter {attempts} försök att placera en gate. De avvisades av olika skäl – koordinater som inte kunde innehålla några händelser, eller ett namn eller kanaler som inte stämde med den här panelen – så ingen av dem skapades.",
      second: drawOrChoose,
    },
    gateRetryProvenance: {
      first:
        "Jag stannade efter {attempts} försök att placera en gate. Vart och ett avvisades eftersom gränserna hade skrivits in av modellen i stället för att mätas i den här filen med Morvantix gatingverktyg, så ingen av dem skapades.",
      second: "Fråga igen och nämn populationen, så att mätverktygen används, eller rita gaten direkt i diagrammet.",
    },
    repeatStop: {
      first: "Jag stannade efter att {repeats} gånger i rad ha föreslagit gates som redan väntade på ditt godkännande.",
      second: "Granska dem nedan och be mig sedan om nästa population.",
    },
    missingMarker: {
      first:
        "Den här filen har ingen separat {markers}-kanal, så jag kan inte gata en population som definieras av {markers}. Jag stannade hellre än att använda en annan kanal i dess ställe.",
      second: nameTheChannel,
    },
    missingMarkers: {
      first:
        "Den här filen har inga separata {markers}-kanaler, så jag kan inte gata populationer som definieras av dem. Jag stannade hellre än att använda andra kanaler i deras ställe.",
      second: nameTheChannel,
    },
    contextFull: {
      first: "Jag stannade eftersom konversationen fyllde den lokala modellens kontextfönster.",
      second: "Starta en ny chatt för att fortsätta, eller be om färre populationer åt gången.",
    },
  },
  {
    own: {
      one: "{count} åtgärd som jag föreslog på vägen påverkas inte och väntar fortfarande på ditt godkännande.",
      other: "De {count} åtgärder jag föreslog på vägen påverkas inte och väntar fortfarande på ditt godkännande.",
    },
    earlier: {
      one: "{count} åtgärd som föreslogs tidigare i konversationen påverkas inte och väntar fortfarande på ditt godkännande.",
      other: "De {count} åtgärder som föreslogs tidigare i konversationen påverkas inte och väntar fortfarande på ditt godkännande.",
    },
  },
);

export default {
  modes: { copilot: "Copilot", tutor: "Handledare", tutorTip: "Skrivskyddat: undervisar med dina data; ändrar inga gates" },
  header: {
    gatingModel: "Gatingmodell",
    gatingModelRunning: "Gatingmodell… {seconds} s",
    runGatingModel: "Kör Morvantix gatingmodell",
    runGatingModelEta: "Kör Morvantix gatingmodell – {estimate} på den här datorns CPU",
    exportConversation: "Exportera konversationen…",
    clearChat: "Rensa chatten",
    settings: "AI-inställningar",
    close: "Stäng",
  },
  estimate: { minutes: "ungefär {count} minuter", aboutAMinute: "ungefär en minut", estimated: "{estimate} (uppskattat)" },
  gx4: {
    runningTitle: "Morvantix gatingmodell – körs",
    planRunningTitle: "Morvantix gatingmodell – körs för den här förfrågan",
    elapsed: "{seconds} s har gått",
    elapsedEta: "{seconds} s har gått · {estimate} på den här datorn",
    elapsedOverran: "{seconds} s har gått · Tar längre tid än uppskattat – arbetar fortfarande",
    runsLocally: "Körs på den här datorns CPU – gatingmodellen använder inte GPU:n. Ingen API-nyckel, ingen språkmodell, ingenting laddas upp.",
    offer: "Jag kan först köra {model} på den här filen – den föreslår en fullständig hierarki och säger var den inte kan hjälpa till.",
    modelName: "Morvantix gatingmodell",
    takes: "Tar {estimate} på den här datorns CPU – gatingmodellen använder inte GPU:n. Ingen API-nyckel eller språkmodell behövs.",
    runIt: "Kör den",
    notNow: "Inte nu",
  },
  empty: {
    tutorTitle: "Handledare i flödescytometri",
    copilotTitle: "Morvantix AI-Copilot",
    tutorWithFile: "Lär dig begreppen i flödescytometri med dina data från {file} som exempel.",
    copilotWithFile: "Analyserar {file}. Fråga om dina data, gatingstrategier eller felsökning.",
    tutorNoFile: "Be mig förklara vilket begrepp i flödescytometri som helst. Jag tar dig igenom det steg för steg.",
    copilotNoFile: "Fråga om flödescytometri, få hjälp med gatingstrategier eller felsök problem i analysen.",
    configure: "Konfigurera en AI-leverantör för att komma igång",
    tryAsking: "Prova att fråga:",
  },
  errors: {
    notConfigured: "Ingen AI-leverantör är konfigurerad. Klicka på inställningsikonen för att konfigurera en leverantör.",
    ollamaMissingUseBuiltin: "Ollama är inte installerat. Du har {model} nedladdad för den inbyggda motorn – vill du använda den i stället?",
    useBuiltinModel: "Använd {model}",
    ollamaMissingNoBuiltin:
      "Ollama är inte installerat. Ladda ned det från {site}, installera det och försök igen – eller ladda ned en inbyggd modell under AI-inställningar → Lokal LLM (ingen extra programvara behövs).",
    openLocalLlm: "Öppna AI-inställningar",
    builtinModelApplied: "Använder nu {model} i den inbyggda motorn. Skicka ditt meddelande igen.",
    runOnCpu: "Kör på CPU:n tills vidare",
    cpuFallbackAccepted:
      "Språkmodellen körs på CPU:n tills appen stängs – långsammare, och GPU:n används inte. Skicka ditt meddelande igen. Reparera motorn under AI-inställningar om du vill använda GPU:n.",
  },
  messages: {
    copy: "Kopiera",
    assistantMark: "AI",
    thinking: "Tänker…",
    analyzing: "Analyserar…",
    loadingModel:
      "Läser in den lokala modellen – {seconds} s hittills. Första starten efter en omstart läser hela modellen från disken, vilket kan ta flera minuter på en långsam disk.",
  },
  input: {
    placeholder: "Fråga om dina flödescytometridata…",
    placeholderNoProvider: "Konfigurera först en leverantör i inställningarna",
    send: "Skicka",
    context: "Kontext: {file}",
    gateCount: { one: "{count} gate", other: "{count} gates" },
  },
  context: {
    title: "Experimentets sammanhang",
    experimentType: "Experimenttyp",
    sampleType: "Provtyp",
    species: "Art",
    researchQuestion: "Forskningsfråga",
    optional: "(valfritt)",
    placeholder: "Vad vill du ta reda på?",
    select: "-- Välj --",
    clearAll: "Rensa allt",
    experimentTypes: {
      immunophenotyping: "Immunfenotypning",
      cellCycle: "Cellcykel",
      apoptosis: "Apoptos",
      proliferation: "Proliferation",
      ics: "Intracellulär cytokinfärgning",
      receptorOccupancy: "Receptorbeläggning",
      rareEvent: "Detektion av sällsynta händelser",
      other: "Annat",
    },
    sampleTypes: {
      pbmc: "PBMC",
      wholeBlood: "Helblod",
      boneMarrow: "Benmärg",
      spleen: "Mjälte",
      lymphNode: "Lymfkörtel",
      tumor: "Tumör",
      cellLine: "Cellinje",
      other: "Annat",
    },
    speciesOptions: { human: "Människa", mouse: "Mus", rat: "Råtta", nhp: "Icke-mänsklig primat", other: "Annan" },
  },
  suggestions: {
    tutorNoFile: {
      whatIsFlow: "Vad är flödescytometri och hur fungerar det?",
      scatterVsFluorescence: "Förklara skillnaden mellan ljusspridning och fluorescens",
      panelDesign: "Hur utformar jag en bra antikroppspanel?",
    },
    tutorNoGates: {
      walkThrough: "Visa mig steg för steg hur jag gatar de här data",
      parameters: "Vilka parametrar finns i min fil och vad mäter de?",
      compensation: "Förklara vad kompensationen gör med mina data",
    },
    tutorWithGates: {
      populations: "Lär mig om populationerna jag har identifierat",
      percentages: "Varför blir procentsatserna i mina gates som de blir?",
      improve: "Hur kan jag förbättra min gatingstrategi?",
    },
    copilotNoFile: {
      experimentTypes: "Vilka typer av flödescytometriexperiment kan jag analysera?",
      getStarted: "Hur kommer jag igång med Morvantix?",
      compensation: "Förklara kompensation i flödescytometri",
    },
    suggestStrategy: "Föreslå en gatingstrategi för {file}",
    identifyPopulations: "Hjälp mig att identifiera de viktigaste cellpopulationerna",
    transforms: "Vilka transformationer ska jag använda för mina fluorescenskanaler?",
    summarize: "Sammanfatta statistiken för mina gatade populationer",
    expectedRanges: "Ligger procentsatserna i mina gates inom de förväntade intervallen?",
    omip: "Vilken OMIP-panel passar mina markörer?",
    showParameters: "Visa parametrarna som finns i {file}",
  },
  toolCard: {
    refused: "avvisad",
    notRun: "inte körd",
    failed: "misslyckades",
    args: "Argument:",
    result: "Resultat:",
    tools: {
      list_parameters: "Lista parametrar",
      get_sample_metadata: "Hämta metadata",
      get_statistics: "Hämta statistik",
      create_gate: "Skapa gate",
      evaluate_gate: "Utvärdera gate",
      list_gates: "Lista gates",
      set_plot_parameters: "Ange diagrammets axlar",
      set_transform: "Ange transformation",
      suggest_gating_strategy: "Föreslå strategi",
      analyze_distributions: "Analysera fördelningar",
      name_populations: "Namnge populationer",
      toggle_compensation: "Slå på/av kompensation",
      delete_gate: "Ta bort gate",
      rename_gate: "Byt namn på gate",
      run_auto_gate: "Kör automatisk gating",
      predict_populations: "Kör gatingmodellen (GX-4)",
      apply_model_gates: "Tillämpa modellens gates",
      propose_singlet_gate: "Beräkna singlet-gate",
      propose_scatter_gate: "Beräkna scatter-gate",
      find_threshold: "Hitta tröskel",
      run_statistical_test: "Kör statistiskt test",
      get_compensation_matrix: "Hämta kompensationsmatris",
      build_figure: "Bygg figur",
      export_figure: "Exportera figur",
    },
  },
  actions: {
    movedUnder: "”{gate}” placerades under ”{parent}”, kvalitetskontrollgaten som föreslogs efter den, så att hierarkin går scatter → singletter → linje.",
    unmatchedNumbers:
      "Assistenten skrev {numbers} här, vilket Morvantix inte kunde matcha mot något värde som det har beräknat. Ta siffrorna från gatelistan och statistiktabellen.",
    figureExperimental:
      "Figurer från en lokal modell är experimentella: den kan missa alternativ som du bad om, till exempel felstaplar eller diagramtyp. Kontrollera figuren i Graph Builder innan du använder den.",
    proposedSteps: "Föreslagna steg – godkänn eller hoppa över vart och ett:",
    applyAll: "Tillämpa alla",
    apply: "Tillämpa",
    skip: "Hoppa över",
    applied: "✓ tillämpat",
    failed: "misslyckades",
    skipped: "överhoppat",
    dataDrivenBadge: "datadriven – preliminär, granska",
    lowConfidenceBadge: "låg säkerhet – kontrollera i diagrammet",
    computedBadge: "beräknad utifrån data",
    setAxes: "Ändra diagrammets axlar till {x} mot {y}",
    setTransform: "Ställ in transformationen för {axis}-axeln på {transform}",
    enableCompensation: "Slå på kompensationen",
    disableCompensation: "Slå av kompensationen",
    toggleCompensation: "Slå på/av kompensationen",
    deleteGate: "Ta bort gate: {id}",
    renameGate: "Byt namn på gate till: {name}",
    unknown: "Okänd åtgärd",
    unnamed: "namnlös",
    gateTypes: {
      quadrant: "kvadrant",
      boolean: "boolesk",
      rectangle: "rektangel",
      polygon: "polygon",
      ellipse: "ellips",
      range: "intervall",
      gate: "gate",
    },
    createGate: "Skapa gate av typen {type}: ”{name}”",
    createGateUnder: "Skapa gate av typen {type}: ”{name}” under {parent}",
    polygonVertices: { one: "{x} mot {y}, {count} hörn", other: "{x} mot {y}, {count} hörn" },
    applyParentFirst: "Tillämpa först dess föräldragate ”{parent}”.",
    destructiveDelete:
      "Destruktivt: tar bort en gate som inte skapats av Copiloten i den här konversationen ({origin}). Tillämpa steget för sig om du verkligen menar det; ”{applyAll}” låter det vara.",
    superseded: "Ersatt av ett senare steg som föreslår samma gate – ”{applyAll}” hoppar över det här.",
    parentNotApplied:
      "Skapades inte: dess föräldragate ”{parent}” har inte tillämpats eller finns inte längre. En gate placeras aldrig någon annanstans än under sin föräldragate.",
    failedWith: "{action}: {error}",
    missingCoordinates:
      "Skapades inte: förslaget anger inga {fields} för den här gaten av typen {type}, och Morvantix gissar inte. Be Copiloten att mäta gaten igen.",
    unknownGateType: "Skapades inte: ”{type}” är ingen gatetyp som Morvantix kan skapa.",
    unknownAction: "Utfördes inte: ”{type}” är inget steg som Morvantix känner till.",
    missingStepFields: "Utfördes inte: steget saknar {fields}, så ingenting ändrades.",
    gx4Badge: "GX-4",
    dataDrivenTooltip:
      "Skuren av Morvantix utifrån data i den här filen ({method}, säkerhet {confidence}), mätt i {parent}. Preliminär – granska den i diagrammet eller mot en kontroll.",
    dataDrivenWholeFile: "hela filen",
    dataDrivenMethodValley: "täthetsdal",
    dataDrivenMethodMixture: "blandning av två populationer",
    dataDrivenMethodLowerTail: "under en enskild topp",
    dataDrivenMethodUpperTail: "över en enskild topp",
    dataDrivenMethodQuadrants: "kvadranter",
    dataDrivenConfidenceHigh: "hög",
    dataDrivenConfidenceModerate: "måttlig",
    dataDrivenConfidenceLow: "låg",
  },
  refused: {
    rebuiltSingle:
      "Appen avvisade de första koordinaterna som föreslogs för ”{name}”, så steget nedan byggdes i efterhand. Kontrollera koordinaterna som visas i det steget, inte sammanfattningen ovan.",
    rebuiltMultiple: {
      one: "Appen avvisade de första koordinaterna som föreslogs för {count} gate ({names}), så dess steg nedan byggdes i efterhand. Kontrollera koordinaterna som visas i det steget, inte sammanfattningen ovan.",
      other:
        "Appen avvisade de första koordinaterna som föreslogs för {count} gates ({names}), så deras steg nedan byggdes i efterhand. Kontrollera koordinaterna som visas i varje steg, inte sammanfattningen ovan.",
    },
    droppedSingle: "Appens kontroller avvisade ”{name}”, så den erbjuds inte. Analysstegen nedan förklarar varför.",
    droppedMultiple: "Appens kontroller avvisade {count} gates, så de erbjuds inte ({names}). Analysstegen nedan förklarar varför.",
    unnamed: "en gate",
  },
  export: {
    title: "Exportera konversationen",
    intro: ".zip-filen kommer att innehålla:",
    jsonDesc:
      "Varje meddelande, varje verktygsanrop med argument och resultat, de föreslagna stegen och vad du gjorde med dem, leverantör och modell, tider och tokenanvändning.",
    transcriptDesc: "Samma konversation i läsbar form.",
    figuresDesc: {
      one: "{count} figur som Copiloten byggde i den här konversationen.",
      other: "De {count} figurer som Copiloten byggde i den här konversationen.",
    },
    never: "Tas aldrig med: händelsedata, API-nycklar eller andra inloggningsuppgifter.",
    redact: "Ersätt filnamn och mappsökvägar med platshållare",
    redactHint: "Som {file} och {folder}, desamma genom hela exporten.",
    local: "Ingenting laddas upp. Du väljer var den sparas och vem du skickar den till.",
    save: "Spara…",
    saved: "Konversationen sparades som {file}.",
    what: "Export av konversation",
    fileType: "Zip-arkiv",
  },
  backend,
};
