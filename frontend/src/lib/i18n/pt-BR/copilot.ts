// O painel do Copilot: modos, cabeçalho, os cartões do modelo de gating, mensagens, erros, os passos
// propostos com suas notas, a exportação da conversa e as mensagens de parada do assistente.
import { stopMessageTexts } from "../backendMessages";

const drawOrChoose =
  "Você pode desenhar o gate diretamente no gráfico ou abrir Configurações de IA e escolher um modelo com um histórico medido melhor nesta tarefa.";
const nameTheChannel =
  "Se algum canal tiver mesmo {markers}, dê esse nome a ele em Editar nomes de parâmetros; caso contrário, peça um gate que este painel permita.";

// The assistant's stop messages, with the sentence on the actions still awaiting approval.
const backend = stopMessageTexts(
  {
    maxIterations: {
      first: "Parei depois de {iterations} passos sem terminar essa solicitação.",
      second: "Peça para eu continuar ou tente uma solicitação mais específica — uma população por vez costuma bastar para terminar.",
    },
    gateRetry: {
      first:
        "Parei depois de {attempts} tentativas de posicionar um gate. Cada uma descrevia uma região que não poderia conter nenhum evento nos canais em questão, então nenhuma delas foi criada.",
      second: `Isso geralmente significa que o modelo não está lendo as faixas dos canais antes de escolher as coordenadas. ${drawOrChoose}`,
    },
    gateRetryNaming: {
      first:
        "Parei depois de {attempts} tentativas de posicionar um gate. Cada uma foi recusada porque o nome ou os canais não correspondiam a este painel — por exemplo, um marcador que nem os canais do gate nem seus gates pais têm —, então nenhuma delas foi criada.",
      second:
        "Verifique se os marcadores que você pediu estão anotados nos canais deste arquivo (o nome de exibição de um canal pode ser definido em Editar nomes de parâmetros) ou desenhe o gate diretamente no gráfico.",
    },
    gateRetryMixed: {
      first:
        "Parei depois de {attempts} tentativas de posicionar um gate. Elas foram recusadas por motivos diferentes — coordenadas que não poderiam conter nenhum evento, ou um nome ou canais que não correspondiam a este painel —, então nenhuma delas foi criada.",
      second: drawOrChoose,
    },
    gateRetryProvenance: {
      first:
        "Parei depois de {attempts} tentativas de posicionar um gate. Cada uma foi recusada porque os limites foram digitados pelo modelo em vez de medidos neste arquivo pelas ferramentas de gating do Morvantix, então nenhuma delas foi criada.",
      second: "Pergunte de novo citando a população, para que as ferramentas de medição sejam usadas, ou desenhe o gate diretamente no gráfico.",
    },
    repeatStop: {
      first: "Parei depois de propor {repeats} vezes seguidas gates que já estavam aguardando sua aprovação.",
      second: "Revise-os abaixo e depois me peça a próxima população.",
    },
    missingMarker: {
      first:
        "Este arquivo não tem um canal {markers} separado, então não posso fazer o gate de uma população definida por {markers}. Preferi parar a usar outro canal no lugar dele.",
      second: nameTheChannel,
    },
    missingMarkers: {
      first:
        "Este arquivo não tem canais {markers} separados, então não posso fazer o gate de populações definidas por eles. Preferi parar a usar outros canais no lugar deles.",
      second: nameTheChannel,
    },
    contextFull: {
      first: "Parei porque esta conversa encheu a janela de contexto do modelo local.",
      second: "Comece um novo chat para continuar ou peça menos populações de cada vez.",
    },
  },
  {
    own: {
      zero: "Nenhuma ação que propus pelo caminho ficou pendente.",
      one: "{count} ação que propus pelo caminho não foi afetada e continua aguardando sua aprovação.",
      other: "As {count} ações que propus pelo caminho não foram afetadas e continuam aguardando sua aprovação.",
    },
    earlier: {
      zero: "Nenhuma ação proposta antes nesta conversa ficou pendente.",
      one: "{count} ação proposta antes nesta conversa não foi afetada e continua aguardando sua aprovação.",
      other: "As {count} ações propostas antes nesta conversa não foram afetadas e continuam aguardando sua aprovação.",
    },
  },
);

export default {
  modes: { copilot: "Copilot", tutor: "Tutor", tutorTip: "Somente leitura: ensina usando seus dados; não altera gates" },
  header: {
    gatingModel: "Modelo de gating",
    gatingModelRunning: "Modelo de gating… {seconds}s",
    runGatingModel: "Executar o modelo de gating do Morvantix",
    runGatingModelEta: "Executar o modelo de gating do Morvantix — {estimate} na CPU deste computador",
    exportConversation: "Exportar conversa…",
    clearChat: "Limpar o chat",
    settings: "Configurações de IA",
    close: "Fechar",
  },
  estimate: { minutes: "cerca de {count} minutos", aboutAMinute: "cerca de um minuto", estimated: "{estimate} (estimativa)" },
  gx4: {
    runningTitle: "Modelo de gating do Morvantix — em execução",
    planRunningTitle: "Modelo de gating do Morvantix — em execução para esta solicitação",
    elapsed: "{seconds}s decorridos",
    elapsedEta: "{seconds}s decorridos · {estimate} neste computador",
    elapsedOverran: "{seconds}s decorridos · Está demorando mais que o estimado — ainda trabalhando",
    runsLocally: "Em execução na CPU deste computador — o modelo de gating não usa a GPU. Sem chave de API, sem modelo de linguagem, nada é enviado.",
    offer: "Posso executar primeiro o {model} neste arquivo — ele propõe uma hierarquia completa e diz onde não pode ajudar.",
    modelName: "modelo de gating do Morvantix",
    takes: "Leva {estimate} na CPU deste computador — o modelo de gating não usa a GPU. Não precisa de chave de API nem de modelo de linguagem.",
    runIt: "Executar",
    notNow: "Agora não",
  },
  empty: {
    tutorTitle: "Tutor de citometria de fluxo",
    copilotTitle: "Copilot de IA do Morvantix",
    tutorWithFile: "Aprenda os conceitos de citometria de fluxo usando como exemplo os seus dados de {file}.",
    copilotWithFile: "Analisando {file}. Pergunte sobre seus dados, estratégias de gating ou solução de problemas.",
    tutorNoFile: "Peça para eu explicar qualquer conceito de citometria de fluxo. Vou ensinar passo a passo.",
    copilotNoFile: "Pergunte sobre citometria de fluxo, peça ajuda com estratégias de gating ou resolva problemas da análise.",
    configure: "Configure um provedor de IA para começar",
    tryAsking: "Experimente perguntar:",
  },
  errors: {
    notConfigured: "Nenhum provedor de IA configurado. Clique no ícone de configurações para configurar um provedor.",
    ollamaMissingUseBuiltin: "O Ollama não está instalado. Você tem {model} baixado para o mecanismo integrado — usar esse?",
    useBuiltinModel: "Usar {model}",
    ollamaMissingNoBuiltin:
      "O Ollama não está instalado. Baixe-o em {site}, instale-o e tente de novo — ou baixe um modelo integrado em Configurações de IA → LLM local (não precisa de outro software).",
    openLocalLlm: "Abrir Configurações de IA",
    builtinModelApplied: "Agora usando {model} no mecanismo integrado. Envie sua mensagem de novo.",
    runOnCpu: "Executar na CPU por enquanto",
    cpuFallbackAccepted:
      "O modelo de linguagem vai ser executado na CPU até o aplicativo ser fechado — mais lento, e a GPU não é usada. Envie sua mensagem de novo. Para usar a GPU, repare o mecanismo em Configurações de IA.",
  },
  messages: {
    copy: "Copiar",
    assistantMark: "IA",
    thinking: "Pensando…",
    analyzing: "Analisando…",
    loadingModel:
      "Carregando o modelo local — {seconds}s até agora. A primeira inicialização depois de reiniciar lê o modelo inteiro do disco, o que pode levar vários minutos num disco lento.",
  },
  input: {
    placeholder: "Pergunte sobre seus dados de citometria de fluxo…",
    placeholderNoProvider: "Configure primeiro um provedor nas configurações",
    send: "Enviar",
    context: "Contexto: {file}",
    gateCount: { zero: "{count} gates", one: "{count} gate", other: "{count} gates" },
  },
  context: {
    title: "Contexto do experimento",
    experimentType: "Tipo de experimento",
    sampleType: "Tipo de amostra",
    species: "Espécie",
    researchQuestion: "Pergunta de pesquisa",
    optional: "(opcional)",
    placeholder: "O que você está tentando descobrir?",
    select: "-- Selecione --",
    clearAll: "Limpar tudo",
    experimentTypes: {
      immunophenotyping: "Imunofenotipagem",
      cellCycle: "Ciclo celular",
      apoptosis: "Apoptose",
      proliferation: "Proliferação",
      ics: "Marcação intracelular de citocinas",
      receptorOccupancy: "Ocupação de receptores",
      rareEvent: "Detecção de eventos raros",
      other: "Outro",
    },
    sampleTypes: {
      pbmc: "PBMC",
      wholeBlood: "Sangue total",
      boneMarrow: "Medula óssea",
      spleen: "Baço",
      lymphNode: "Linfonodo",
      tumor: "Tumor",
      cellLine: "Linhagem celular",
      other: "Outro",
    },
    speciesOptions: { human: "Humano", mouse: "Camundongo", rat: "Rato", nhp: "Primata não humano", other: "Outra" },
  },
  suggestions: {
    tutorNoFile: {
      whatIsFlow: "O que é citometria de fluxo e como ela funciona?",
      scatterVsFluorescence: "Explique a diferença entre dispersão e fluorescência",
      panelDesign: "Como eu monto um bom painel de anticorpos?",
    },
    tutorNoGates: {
      walkThrough: "Mostre passo a passo como fazer o gating destes dados",
      parameters: "Quais são os parâmetros do meu arquivo e o que eles medem?",
      compensation: "Explique o que a compensação faz com os meus dados",
    },
    tutorWithGates: {
      populations: "Me ensine sobre as populações que identifiquei",
      percentages: "Por que os percentuais dos meus gates são esses?",
      improve: "Como posso melhorar minha estratégia de gating?",
    },
    copilotNoFile: {
      experimentTypes: "Que tipos de experimento de citometria de fluxo posso analisar?",
      getStarted: "Como começo a usar o Morvantix?",
      compensation: "Explique a compensação em citometria de fluxo",
    },
    suggestStrategy: "Sugira uma estratégia de gating para {file}",
    identifyPopulations: "Me ajude a identificar as principais populações celulares",
    transforms: "Que transformações devo usar nos meus canais de fluorescência?",
    summarize: "Resuma as estatísticas das minhas populações com gate",
    expectedRanges: "Os percentuais dos meus gates estão dentro das faixas esperadas?",
    omip: "Qual painel OMIP corresponde aos meus marcadores?",
    showParameters: "Mostre os parâmetros disponíveis em {file}",
  },
  toolCard: {
    refused: "recusada",
    notRun: "não executada",
    failed: "falhou",
    args: "Argumentos:",
    result: "Resultado:",
    tools: {
      list_parameters: "Listar parâmetros",
      get_sample_metadata: "Ler metadados",
      get_statistics: "Ler estatísticas",
      create_gate: "Criar gate",
      evaluate_gate: "Avaliar gate",
      list_gates: "Listar gates",
      set_plot_parameters: "Definir eixos do gráfico",
      set_transform: "Definir transformação",
      suggest_gating_strategy: "Sugerir estratégia",
      analyze_distributions: "Analisar distribuições",
      name_populations: "Nomear populações",
      toggle_compensation: "Ligar/desligar compensação",
      delete_gate: "Excluir gate",
      rename_gate: "Renomear gate",
      run_auto_gate: "Executar gating automático",
      predict_populations: "Executar modelo de gating (GX-4)",
      apply_model_gates: "Aplicar gates do modelo",
      propose_singlet_gate: "Calcular gate de singlets",
      propose_scatter_gate: "Calcular gate de dispersão",
      find_threshold: "Encontrar limiar",
      run_statistical_test: "Executar teste estatístico",
      get_compensation_matrix: "Ler matriz de compensação",
      build_figure: "Montar figura",
      export_figure: "Exportar figura",
    },
  },
  actions: {
    movedUnder:
      "“{gate}” foi colocado sob “{parent}”, o gate de controle de qualidade proposto depois dele, para que a hierarquia siga dispersão → singlets → linhagem.",
    unmatchedNumbers:
      "O assistente escreveu {numbers} aqui, e o Morvantix não conseguiu associar isso a nenhum valor que calculou. Tire os números da lista de gates e da tabela de estatísticas.",
    figureExperimental:
      "Figuras de um modelo local são experimentais: ele pode deixar de fora opções que você pediu, como as barras de erro ou o tipo de gráfico. Confira a figura no Graph Builder antes de usá-la.",
    proposedSteps: "Passos propostos — aprove ou pule cada um:",
    applyAll: "Aplicar todos",
    apply: "Aplicar",
    skip: "Pular",
    applied: "✓ aplicado",
    failed: "falhou",
    skipped: "pulado",
    dataDrivenBadge: "baseado nos dados — provisório, revise",
    lowConfidenceBadge: "baixa confiança — confira no gráfico",
    computedBadge: "calculado a partir dos dados",
    setAxes: "Mudar os eixos do gráfico para {x} vs {y}",
    setTransform: "Definir a transformação do eixo {axis} como {transform}",
    enableCompensation: "Ativar a compensação",
    disableCompensation: "Desativar a compensação",
    toggleCompensation: "Ligar/desligar a compensação",
    deleteGate: "Excluir o gate: {id}",
    renameGate: "Renomear o gate para: {name}",
    unknown: "Ação desconhecida",
    unnamed: "sem nome",
    gateTypes: {
      quadrant: "quadrante",
      boolean: "booleano",
      rectangle: "retângulo",
      polygon: "polígono",
      ellipse: "elipse",
      range: "intervalo",
      gate: "gate",
    },
    createGate: 'Criar gate do tipo {type} "{name}"',
    createGateUnder: 'Criar gate do tipo {type} "{name}" sob {parent}',
    polygonVertices: {
      zero: "{x} vs {y}, {count} vértices",
      one: "{x} vs {y}, {count} vértice",
      other: "{x} vs {y}, {count} vértices",
    },
    applyParentFirst: "Aplique primeiro o gate pai “{parent}”.",
    destructiveDelete:
      'Destrutivo: exclui um gate que não foi feito pelo Copilot nesta conversa ({origin}). Aplique-o sozinho se for mesmo essa a intenção; "{applyAll}" o deixa de fora.',
    superseded: 'Substituído por um passo posterior que propõe o mesmo gate — "{applyAll}" pula este.',
    parentNotApplied:
      "Não criado: o gate pai “{parent}” não foi aplicado ou não existe mais. Um gate nunca é colocado em outro lugar que não seja sob o seu gate pai.",
    failedWith: "{action}: {error}",
    missingCoordinates:
      "Não criado: a proposta não traz {fields} para este gate do tipo {type}, e o Morvantix não adivinha esses valores. Peça ao Copilot para medir o gate de novo.",
    unknownGateType: "Não criado: “{type}” não é um tipo de gate que o Morvantix consegue criar.",
    unknownAction: "Não executado: “{type}” não é um passo que o Morvantix conhece.",
    missingStepFields: "Não executado: o passo não informa {fields}, então nada foi alterado.",
    gx4Badge: "GX-4",
    dataDrivenTooltip:
      "Corte do Morvantix a partir dos dados deste arquivo ({method}, confiança {confidence}), medido em {parent}. Provisório — revise-o no gráfico ou contra um controle.",
    dataDrivenWholeFile: "todo o arquivo",
    dataDrivenMethodValley: "vale de densidade",
    dataDrivenMethodMixture: "mistura de duas populações",
    dataDrivenMethodLowerTail: "abaixo de um pico único",
    dataDrivenMethodUpperTail: "acima de um pico único",
    dataDrivenMethodQuadrants: "quadrantes",
    dataDrivenConfidenceHigh: "alta",
    dataDrivenConfidenceModerate: "moderada",
    dataDrivenConfidenceLow: "baixa",
  },
  refused: {
    rebuiltSingle:
      "O aplicativo recusou as primeiras coordenadas propostas para “{name}”, então o passo abaixo foi montado depois. Confira as coordenadas mostradas nesse passo, não o resumo acima.",
    rebuiltMultiple: {
      zero: "O aplicativo recusou as primeiras coordenadas propostas para {count} gates ({names}), então os passos deles abaixo foram montados depois. Confira as coordenadas mostradas em cada passo, não o resumo acima.",
      one: "O aplicativo recusou as primeiras coordenadas propostas para {count} gate ({names}), então o passo dele abaixo foi montado depois. Confira as coordenadas mostradas nesse passo, não o resumo acima.",
      other:
        "O aplicativo recusou as primeiras coordenadas propostas para {count} gates ({names}), então os passos deles abaixo foram montados depois. Confira as coordenadas mostradas em cada passo, não o resumo acima.",
    },
    droppedSingle: "As verificações do aplicativo recusaram “{name}”, então ele não é oferecido. Os passos de análise abaixo explicam o motivo.",
    droppedMultiple:
      "As verificações do aplicativo recusaram {count} gates, então eles não são oferecidos ({names}). Os passos de análise abaixo explicam o motivo.",
    unnamed: "um gate",
  },
  export: {
    title: "Exportar conversa",
    intro: "O arquivo .zip vai conter:",
    jsonDesc:
      "Cada mensagem, cada chamada de ferramenta com seus argumentos e resultado, os passos propostos e o que você fez com eles, o provedor e o modelo, os tempos e o uso de tokens.",
    transcriptDesc: "A mesma conversa, em forma legível por uma pessoa.",
    figuresDesc: {
      zero: "Nenhuma figura montada pelo Copilot nesta conversa.",
      one: "{count} figura montada pelo Copilot nesta conversa.",
      other: "As {count} figuras montadas pelo Copilot nesta conversa.",
    },
    never: "Nunca incluídos: dados de eventos, chaves de API ou outras credenciais.",
    redact: "Substituir nomes de arquivos e caminhos de pastas por marcadores",
    redactHint: "Como {file} e {folder}, os mesmos em toda a exportação.",
    local: "Nada é enviado. Você escolhe onde salvar e para quem mandar.",
    save: "Salvar…",
    saved: "Conversa salva como {file}.",
    what: "Exportação da conversa",
    fileType: "Arquivo zip",
  },
  backend,
};
