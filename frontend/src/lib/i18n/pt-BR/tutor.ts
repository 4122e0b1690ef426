// O tutor de citometria de fluxo (o painel e seus dezesseis artigos) e o quiz.
export default {
  categories: {
    fundamentals: "Fundamentos",
    gating: "Gating",
    compensation: "Compensação",
    transforms: "Transformações",
    markersPanels: "Marcadores e painéis",
    qualityControl: "Controle de qualidade",
    analysis: "Análise",
  },
  panel: {
    title: "Tutor de citometria de fluxo",
    search: "Buscar tópicos...",
    allTopics: "Todos os tópicos",
    resultsFor: {
      zero: 'Nenhum resultado para "{query}"',
      one: '{count} resultado para "{query}"',
      other: '{count} resultados para "{query}"',
    },
    noTopics: "Nenhum tópico encontrado",
    tryAnother: "Tente outro termo de busca",
    back: "Voltar aos tópicos",
    related: "Tópicos relacionados",
    askAi: "Pedir à IA que explique isto com meus dados",
    askQuestion: 'Explique "{title}" com mais detalhes, usando meus dados atuais como exemplo, se possível.',
  },
  quiz: {
    title: "Quiz de citometria de fluxo",
    score: "Pontuação:",
    scoreValue: "{correct}/{total}",
    noFile: "Nenhum arquivo carregado. Abra um arquivo FCS para começar o quiz.",
    heading: "Teste seus conhecimentos",
    intro: "Perguntas de quiz geradas por IA a partir dos seus dados reais em {file}. Escolha uma dificuldade e um tema para começar.",
    difficulty: "Dificuldade",
    difficulties: { beginner: "Iniciante", intermediate: "Intermediário", advanced: "Avançado" },
    topic: "Tema",
    topics: {
      general: "Geral",
      gating: "Gating",
      compensation: "Compensação",
      transforms: "Transformações",
      qc: "Controle de qualidade",
      populations: "Populações",
    },
    generate: "Gerar pergunta",
    configureFirst: "Configure primeiro um provedor de IA nas configurações.",
    resetScore: "Zerar pontuação",
    noFileLoaded: "Nenhum arquivo carregado. Abra primeiro um arquivo FCS.",
    noProvider: "Nenhum provedor de IA configurado.",
    unparsable: "Não foi possível extrair a pergunta da resposta da IA. Tente de novo.",
    generating: "Analisando seus dados e elaborando uma pergunta...",
    question: "Pergunta {number}",
    showHint: "Mostrar dica",
    hint: "Dica:",
    toolCalls: {
      zero: "Nenhuma chamada de ferramenta usada",
      one: "{count} chamada de ferramenta usada",
      other: "{count} chamadas de ferramenta usadas",
    },
    yourAnswer: "Sua resposta",
    answerPlaceholder: "Digite sua resposta aqui...",
    check: "Verificar resposta",
    checking: "Verificando...",
    evaluating: "Avaliando sua resposta...",
    changeSettings: "Mudar as opções",
    next: "Próxima pergunta",
  },
  articles: {
    whatIsFlowCytometry: {
      title: "O que é citometria de fluxo?",
      summary: "A citometria de fluxo mede características físicas e químicas das células enquanto elas passam, num fluxo de líquido, por um feixe de laser.",
      body: `## Como funciona

1. **Preparo da amostra**: as células ficam em suspensão num líquido e são marcadas com anticorpos ou corantes fluorescentes.
2. **Focalização hidrodinâmica**: o fluido de revestimento (sheath) alinha as células para que passem pelos lasers uma de cada vez.
3. **Interrogação pelo laser**: cada célula atravessa um ou mais feixes de laser.
4. **Detecção**: os detectores captam a luz dispersa e a fluorescência que cada célula emite.
5. **Digitalização**: cada pulso vira números — uma linha por célula (um *evento*), uma coluna por parâmetro.

## Medidas principais

- **Dispersão frontal (FSC)**: luz dispersa ao longo do feixe, relacionada ao tamanho da célula.
- **Dispersão lateral (SSC)**: luz dispersa a 90°, relacionada à granulosidade e à complexidade interna.
- **Fluorescência**: luz emitida pelos fluorocromos, que indica quais marcadores a célula tem.

## Aplicações

Imunofenotipagem, análise do ciclo celular, apoptose e viabilidade, separação de células (sorting), detecção de eventos raros e diagnóstico clínico, como a classificação de leucemias e a contagem de CD4.

## Números típicos

Uma amostra tem de dezenas de milhares a milhões de eventos; os instrumentos modernos medem de 10 a 40 parâmetros ou mais por célula, a milhares de células por segundo.`,
    },
    scatterParameters: {
      title: "Dispersão frontal e lateral",
      summary: "O FSC indica o tamanho da célula, e o SSC, a complexidade interna. Juntos, separam as principais populações celulares.",
      body: `## Dispersão frontal (FSC)

A dispersão frontal é a luz difratada em ângulos pequenos, na direção do laser. Células maiores dispersam mais luz para a frente, por isso o FSC é uma medida aproximada do **tamanho**. Ele também depende do índice de refração e de a célula estar viva ou não.

## Dispersão lateral (SSC)

A dispersão lateral é captada a cerca de 90° do feixe. Ela aumenta com a **granulosidade e a complexidade interna**: grânulos, núcleo lobulado e dobras da membrana dispersam luz para os lados.

## Identificando células do sangue pela dispersão

Num gráfico FSC vs SSC de sangue lisado:

- **Linfócitos**: FSC baixo, SSC baixo — um agrupamento compacto.
- **Monócitos**: FSC mais alto, SSC intermediário.
- **Granulócitos**: SSC alto, por causa dos grânulos.
- **Debris e células mortas**: FSC muito baixo; costumam ser excluídos primeiro.

## FSC-A vs FSC-H vs FSC-W

Cada pulso é descrito pela **área (A)**, pela **altura (H)** e pela **largura (W)**. A área é a integral do pulso e a melhor medida do sinal total; a altura é o pico. Numa célula única, área e altura são proporcionais, enquanto duas células grudadas dão um pulso mais longo, com mais área para a mesma altura — é por isso que se usa FSC-A vs FSC-H para encontrar doublets.`,
    },
    fluorescencePrinciples: {
      title: "Fluorescência na citometria de fluxo",
      summary: "Os fluorocromos absorvem a luz do laser e emitem em comprimentos de onda maiores. Cada detector capta uma faixa de emissão específica.",
      body: `## Excitação e emissão

Um fluorocromo absorve luz na sua faixa de **excitação** e a reemite num comprimento de onda maior, na sua faixa de **emissão** (o deslocamento de Stokes). Cada laser (por exemplo 405, 488, 561 e 640 nm) excita os fluorocromos que absorvem no seu comprimento de onda.

## Detectores e filtros

Filtros passa-banda mandam cada parte do espectro para o seu próprio detector, de modo que cada detector capta uma janela de emissão — um *canal*, como FITC ou PE.

## Sobreposição espectral

Os espectros de emissão são largos: parte da luz de um fluorocromo cai nos detectores vizinhos. Esse **spillover** é corrigido pela compensação.

## Fluorocromos comuns

- **FITC** e **Alexa Fluor 488**: laser azul, emissão verde.
- **PE**: muito brilhante; laser azul ou amarelo-esverdeado.
- **APC**: laser vermelho, brilhante.
- **Corantes tandem** (PE-Cy7, APC-Cy7): emissão longa, mas podem se degradar.
- Corantes **Brilliant Violet**: laser violeta, muitas cores.

## Brilho

O brilho depende do fluorocromo e do instrumento. PE e APC são brilhantes; FITC e Pacific Blue são mais fracos.

## Dica para montar o painel

Reserve os fluorocromos brilhantes para os marcadores de baixa expressão e os fluorocromos fracos para os marcadores abundantes.`,
    },
    gatingBasics: {
      title: "O que é gating?",
      summary: "Gating é o processo de selecionar populações celulares específicas desenhando regiões em dot plots ou histogramas.",
      body: `## Por que fazer gating?

Uma amostra mistura muitos tipos celulares com debris, células mortas e doublets. O gating mantém os eventos que pertencem à população que você quer estudar, para que as estatísticas descrevam só essa população.

## Tipos de gate

- **Retângulo**: uma caixa sobre dois parâmetros.
- **Polígono**: uma forma livre, para agrupamentos irregulares.
- **Elipse**: um oval em volta de uma população arredondada.
- **Quadrante**: quatro regiões a partir de um ponto de cruzamento, para dois marcadores ao mesmo tempo (CD4+CD8−, CD4+CD8+ …).
- **Intervalo**: uma faixa sobre um único parâmetro, desenhada num histograma.

## Um exemplo de hierarquia

1. Células: FSC-A vs SSC-A, excluindo debris.
2. Singlets: FSC-A vs FSC-H.
3. Células vivas: negativas para o corante de viabilidade.
4. Células T: CD3+.
5. Células T auxiliares e citotóxicas: CD4+ e CD8+.

Cada gate é aplicado **dentro** do seu gate pai, então seus percentuais são relativos à população parental.

## Boas práticas

- Comece amplo e vá restringindo passo a passo.
- Defina os limites com controles (FMO, não marcado), não só no olho.
- Use os mesmos gates em todas as amostras de um experimento.
- Confira os gates com back-gating.`,
    },
    doubletDiscrimination: {
      title: "Discriminação de doublets (gate de singlets)",
      summary: "Doublets são duas células medidas como um único evento. Use FSC-A vs FSC-H para identificá-los e excluí-los.",
      body: `## O que é um doublet?

Quando duas células passam juntas pelo laser, elas geram um único evento com cerca do dobro do sinal. Um doublet de uma célula CD4+ com uma CD8+ parece uma célula duplo-positiva que não existe.

## Identificando doublets

Faça um gráfico de **FSC-A** (área) contra **FSC-H** (altura):

- Os **singlets** ficam numa diagonal estreita: área e altura crescem juntas.
- Os **doublets** ficam abaixo dela, à direita: o pulso é mais longo, então a área é maior para a mesma altura.

SSC-A vs SSC-H, ou FSC-H vs FSC-W, servem como segunda verificação.

## Definindo o gate

Desenhe um polígono estreito ao longo da diagonal, mantenha a população principal e deixe de fora os eventos que se desviam para áreas maiores. A maioria das amostras mantém 85–95% das células como singlets.

## Por que funciona

A altura do pulso é atingida assim que a célula está inteira no feixe, mas a área continua crescendo enquanto a segunda célula passa.

## O custo de pular esta etapa

Os doublets inflam as populações duplo-positivas, distorcem a análise do ciclo celular (um doublet em G1 parece uma célula em G2/M) e acrescentam falsos eventos raros.`,
    },
    viabilityGating: {
      title: "Gate de viabilidade",
      summary: "Células mortas ligam anticorpos de forma inespecífica. Use corantes de viabilidade para identificá-las e excluí-las.",
      body: `## Por que excluir as células mortas?

Células mortas e em processo de morte têm a membrana permeável, ligam anticorpos de forma inespecífica e muitas vezes são autofluorescentes. Elas geram falsos positivos e borram as populações.

## Tipos de corante de viabilidade

- **Corantes de DNA que não atravessam a membrana** (iodeto de propídio, 7-AAD, DAPI): só entram nas células com a membrana danificada. Precisam ficar no tampão e não podem ser usados depois da fixação.
- **Corantes reativos a aminas (fixáveis)**: ligam-se a proteínas; as células mortas, com a membrana aberta, captam muito mais corante. Resistem à fixação e à permeabilização.

## Definindo o gate

1. Faça primeiro o gate das células e dos singlets.
2. Coloque o corante de viabilidade contra um parâmetro de dispersão ou num histograma.
3. Mantenha a população negativa (fraca) para o corante: são as células vivas.
4. Use um controle morto por calor para ver onde as células mortas aparecem.

## Resultados esperados

Sangue fresco costuma ter mais de 95% de viabilidade; células cultivadas ou descongeladas podem ter bem menos. Uma amostra com muitas células mortas merece uma observação no relatório, porque as populações que restam podem estar enviesadas.`,
    },
    gatingHierarchy: {
      title: "Boas práticas de hierarquia de gating",
      summary: "Uma hierarquia de gating bem estruturada garante dados limpos, removendo sistematicamente os artefatos antes da fenotipagem.",
      body: `## A hierarquia padrão de imunofenotipagem

1. **Tempo**: remova picos e interrupções da fluídica (Time vs um canal de fluorescência).
2. **Dispersão**: células em FSC-A vs SSC-A, excluindo debris.
3. **Singlets**: FSC-A vs FSC-H.
4. **Viabilidade**: células vivas, negativas para o corante de viabilidade.
5. **Linhagem**: leucócitos CD45+, depois células T CD3+, células B CD19+, células NK CD56+…
6. **Subpopulações**: células T CD4+ e CD8+, subpopulações de memória e naive, e assim por diante.

## Princípios-chave

- Remova os artefatos **antes** da fenotipagem: cada etapa de limpeza protege todos os gates abaixo dela.
- Faça o gate nos parâmetros que melhor separam as populações.
- Use controles FMO (fluorescence minus one) para posicionar os limites dos marcadores fracos.
- Dê nomes claros aos gates, por exemplo "Células T CD4+" em vez de "Gate 7".

## Back-gating

Mostre uma população final nos gráficos dos seus ancestrais. Se ela fica bem dentro de cada gate pai, a hierarquia está sólida; se aparece cortada, algum gate pai está apertado demais.

## Relato

Relate a hierarquia inteira, com a contagem de cada população e o percentual em relação à população parental, e diga quais controles definiram os limites.`,
    },
    whatIsCompensation: {
      title: "O que é compensação?",
      summary: "A compensação corrige a sobreposição espectral entre fluorocromos, subtraindo de cada detector o spillover que ele recebe.",
      body: `## Por que é necessária?

A emissão de um fluorocromo chega a mais detectores além do seu. A luz do FITC, por exemplo, aparece também no detector de PE, então células brilhantes em FITC parecem PE-positivas mesmo sem nenhum PE.

## Medindo o spillover

Controles de marcação única — células ou beads com um só fluorocromo cada — mostram quanto de cada fluorocromo chega a cada detector. Essa fração é o seu **spillover**.

## Matrizes de spillover e de compensação

- A **matriz de spillover** lista, para cada fluorocromo (linha), a fração do seu sinal em cada detector (coluna).
- A **matriz de compensação** é a inversa dela.
- Os arquivos FCS muitas vezes trazem a matriz do instrumento na palavra-chave \`$SPILLOVER\` ou \`$COMP\`.

## Correção

Multiplicar os valores medidos de cada evento pela matriz de compensação dá os valores que cada fluorocromo sozinho teria produzido. As populações compensadas ficam alinhadas com os eixos, em vez de inclinadas na diagonal.

## Regras essenciais

1. O controle deve ser pelo menos tão brilhante quanto a amostra.
2. Use o mesmo lote de fluorocromo da amostra (principalmente nos corantes tandem).
3. Trate o controle exatamente como a amostra.
4. Compense antes de fazer gates na fluorescência.`,
    },
    compensationArtifacts: {
      title: "Artefatos de compensação",
      summary: "A subcompensação e a sobrecompensação criam artefatos característicos. Aprenda a reconhecê-los e a corrigi-los.",
      body: `## Subcompensação

Subtrai-se spillover de menos. As células positivas para um marcador se inclinam **na diagonal para cima**, para o canal vizinho, e parecem falsamente duplo-positivas.

## Sobrecompensação

Subtrai-se demais. As células positivas simples se curvam **abaixo de zero** no canal vizinho, e as populações negativas parecem empurradas para baixo ou divididas.

## Como verificar

- Olhe cada par de fluorocromos com forte sobreposição num gráfico bivariado.
- A mediana da população positiva no outro canal deve coincidir com a da população negativa.
- Compare com os controles de marcação única.

## Espalhamento

Nem uma compensação perfeita elimina o **erro de espalhamento** (spreading error): o ruído de fótons de um sinal brilhante alarga o canal vizinho depois da subtração. Isso não é um erro da matriz; limita o quão fraco pode ser um marcador para ainda ser resolvido ao lado de um brilhante. Escolha fluorocromos com pouca sobreposição para marcadores coexpressos.

## Armadilhas comuns

- Controles menos brilhantes que a amostra.
- Lotes diferentes de corantes tandem.
- Células autofluorescentes usadas como controle de um canal fraco.
- Editar a matriz no olho até o gráfico "parecer certo", em vez de medi-la.`,
    },
    transformsOverview: {
      title: "Transformações dos dados: linear, log, logicle",
      summary: "As transformações reescalam os dados para a visualização. Linear para dispersão, logicle/biexponencial para fluorescência.",
      body: `## Linear

Os valores como foram medidos. É a melhor escolha para os parâmetros de **dispersão**, cujas populações têm espalhamento parecido em toda a faixa, e para o conteúdo de DNA.

## Logarítmica

Comprime uma faixa ampla em décadas, para que populações fracas e brilhantes caibam num único eixo. Não consegue mostrar valores zero ou negativos, que a compensação produz — eles se acumulam no eixo.

## Logicle (biexponencial)

Linear em torno de zero e logarítmica mais adiante. Os valores negativos depois da compensação continuam visíveis, e a população negativa aparece como uma nuvem simétrica em vez de uma parede no eixo. É a escolha habitual para a **fluorescência compensada**. Seus parâmetros definem o topo da escala, o número de décadas e a largura da região linear.

## Arcsinh

O seno hiperbólico inverso, linear perto de zero e logarítmico mais adiante, com um cofator que define a largura linear. É comum em citometria de massa (cofator de cerca de 5) e em dados espectrais (cerca de 150).

## Quando usar cada uma

- Dispersão: linear.
- Fluorescência compensada: logicle ou arcsinh.
- Fluorescência não compensada, sem valores negativos: log.

Uma transformação muda só a exibição: os gates e as estatísticas continuam usando os valores dos dados.`,
    },
    commonMarkers: {
      title: "Marcadores de superfície comuns",
      summary: "CD3, CD4, CD8, CD19, CD56 e outros marcadores identificam populações específicas de células imunes.",
      body: `## Células T

- **CD3**: o complexo do receptor de células T, em todas as células T.
- **CD4**: células T auxiliares (também fraco nos monócitos).
- **CD8**: células T citotóxicas (também em algumas células NK).
- **CD45RA / CD45RO, CCR7, CD27, CD28**: subpopulações naive, de memória central, de memória efetora e efetoras.
- **CD25, CD127, FOXP3**: células T reguladoras (CD25 alto, CD127 baixo).

## Células B

- **CD19** e **CD20**: células B.
- **CD27**, **IgD**: células B de memória e naive.
- **CD38**, **CD138**: plasmablastos e plasmócitos.

## Células NK

- **CD56** com **CD16**, em células CD3-negativas: células NK CD56-bright (reguladoras) e CD56-dim CD16+ (citotóxicas).

## Células mieloides

- **CD14**: monócitos clássicos; o **CD16** marca os não clássicos.
- **CD11b**, **CD11c**, **CD33**: células mieloides e células dendríticas.
- **HLA-DR**: células apresentadoras de antígeno.

## Marcadores universais

- **CD45**: todos os leucócitos, mais brilhante nos linfócitos do que nos granulócitos.
- Um **corante de viabilidade** deve estar em todo painel.`,
    },
    tCellPanel: {
      title: "Painel de imunofenotipagem de células T",
      summary: "Um painel básico de células T identifica as células T CD3+ e suas subpopulações CD4+/CD8+, com exclusão das células mortas.",
      body: `## Um painel mínimo de 4 cores

| Marcador | Fluorocromo | Finalidade |
|---|---|---|
| CD3 | FITC | células T |
| CD4 | PE | células T auxiliares |
| CD8 | APC | células T citotóxicas |
| Viabilidade | 7-AAD | exclusão de células mortas |

## Um painel ampliado de 8 cores

Acrescente **CD45** (leucócitos), **CD45RA** e **CCR7** (subpopulações naive e de memória) e **CD25** ou **CD127** (células T reguladoras), escolhendo fluorocromos brilhantes para os marcadores mais fracos.

## Estratégia de gating

1. Células em FSC-A vs SSC-A.
2. Singlets em FSC-A vs FSC-H.
3. Células vivas: negativas para viabilidade.
4. Linfócitos, depois células T CD3+.
5. CD4 vs CD8 nas células T: CD4+CD8−, CD4−CD8+ e os pequenos grupos duplo-positivo e duplo-negativo.
6. Para as subpopulações de memória, CD45RA vs CCR7 em cada uma, CD4+ e CD8+.

## Resultados esperados no sangue de adultos saudáveis

- Células T: cerca de 60–80% dos linfócitos.
- CD4+: cerca de 30–60% dos linfócitos; CD8+: cerca de 15–40%.
- Razão CD4/CD8: aproximadamente de 1 a 3.

As faixas de referência variam entre laboratórios e com a idade; compare com as do seu.`,
    },
    panelDesign: {
      title: "Dicas para montar painéis de anticorpos",
      summary: "Combine o brilho do fluorocromo com a densidade do antígeno. Minimize a sobreposição espectral entre marcadores coexpressos.",
      body: `## 1. Combine o brilho com a expressão

Fluorocromos brilhantes (PE, APC, BV421) vão para marcadores fracos ou raros; fluorocromos fracos (FITC, Pacific Blue), para marcadores abundantes, como CD3 ou CD45.

## 2. Afaste a sobreposição dos marcadores coexpressos

Marcadores presentes nas mesmas células devem ficar em canais que quase não vazam um no outro. Marcadores de células diferentes (CD3 e CD19) podem dividir canais vizinhos sem problema.

## 3. Atenção ao espalhamento

O spillover de um sinal brilhante alarga o canal vizinho depois da compensação. Coloque um marcador fraco onde poucos marcadores brilhantes vazam e use a matriz de espalhamento do spillover do instrumento, quando houver.

## 4. Planeje os controles

- **Controles de compensação**: um controle de marcação única por fluorocromo.
- **Controles FMO** (fluorescence minus one): todas as marcações menos uma, para posicionar o limite desse marcador.
- **Controles de isotipo**: de utilidade limitada; os controles FMO costumam ser melhores.
- **Controles biológicos**: amostras não estimuladas, positivos e negativos conhecidos.

## 5. Titule cada anticorpo

Teste uma série de diluições e escolha a concentração com a melhor separação entre células positivas e negativas (o maior índice de marcação), não a de sinal mais alto.`,
    },
    instrumentQc: {
      title: "CQ e calibração do instrumento",
      summary: "O CQ diário com beads de calibração garante um desempenho consistente do instrumento ao longo do tempo.",
      body: `## Etapas do CQ diário

1. **Beads de calibração**: passe as beads do fabricante para verificar se a sensibilidade e a resolução de cada detector estão dentro da faixa.
2. **Alinhamento e delay dos lasers**: os coeficientes de variação (CV) das beads mostram se os lasers estão alinhados; um CV que sobe sugere desalinhamento.
3. **Fluídica**: verifique se o fluxo está estável — sem bolhas, entupimentos ou variações de pressão. Procure uma taxa de eventos constante e um gráfico de Time plano.
4. **Acompanhamento da sensibilidade**: registre todos os dias as intensidades medianas das beads e as voltagens dos detectores, para que as derivas apareçam num gráfico.

## Padronizando entre dias

Use todos os dias as mesmas intensidades-alvo para as beads, mantenha fixas as voltagens de um estudo e passe uma amostra de referência nos estudos longos.

## Quando se preocupar

- CVs das beads claramente acima dos valores habituais.
- Medianas das beads que se afastam mais de cerca de 10% dos alvos.
- Taxas de eventos instáveis ou um gráfico de Time com falhas e picos.
- Uma mudança repentina depois de uma manutenção, da troca de um laser ou de filtros novos.

Quando o CQ falha, corrija o instrumento antes de adquirir amostras: dados adquiridos num instrumento com deriva não podem ser totalmente corrigidos depois.`,
    },
    mfiInterpretation: {
      title: "MFI: intensidade de fluorescência média vs mediana",
      summary: "A MFI quantifica o nível de expressão. A mediana é preferível à média porque é robusta a valores atípicos.",
      body: `## Média, mediana e média geométrica

- **Média**: a média aritmética. Alguns eventos muito brilhantes a puxam para cima.
- **Mediana**: o valor do meio. Robusta a valores atípicos e a distribuições assimétricas.
- **Média geométrica**: a média dos logaritmos; já foi usada para aproximar a mediana de dados log-normais, mas não é definida para valores zero ou negativos, que os dados compensados contêm.

## Qual usar

A **mediana** é a escolha habitual para a fluorescência: descreve a célula típica e não é perturbada por valores negativos nem atípicos.

## O que a MFI diz

A MFI mede **quanto** de um marcador as células têm, não quantas células o têm. Duas amostras podem ter o mesmo percentual de células positivas com níveis de expressão muito diferentes.

## Cuidados

- A MFI depende do instrumento, das voltagens e do fluorocromo: compare só dentro de um mesmo experimento ou use beads de calibração.
- Diga sempre qual população e qual estatística você está relatando.
- Compare a MFI de uma população com gate, não do arquivo inteiro.

## Índice de marcação

O índice de marcação (staining index) mede o quanto uma marcação separa as células positivas das negativas: (mediana das positivas − mediana das negativas) dividida pelo dobro do desvio-padrão das negativas.`,
    },
    percentPositive: {
      title: "Percentual de positivas e posição do gate",
      summary: "O percentual de eventos dentro de um gate depende muito de onde o limite do gate é colocado.",
      body: `## Por que o limite importa

Em populações bem separadas, mover um pouco o gate muda pouca coisa. Num contínuo de expressão fraca, mover o limite pode multiplicar o percentual várias vezes.

## Definindo os limites com controles

- **Controles FMO**: a amostra marcada com todos os marcadores menos um mostra onde terminam as células negativas para esse marcador no painel completo, incluindo o espalhamento vindo dos outros fluorocromos. É o melhor guia para marcadores fracos.
- **Controles de isotipo**: estimam a ligação inespecífica, mas diferem do anticorpo real em muitos aspectos; use-os com cuidado.
- **Controles biológicos**: células não estimuladas versus estimuladas, ou populações sabidamente positivas e negativas na mesma amostra.

## Armadilhas comuns

- Definir o gate num controle não marcado, o que ignora o espalhamento do painel completo.
- Mover os gates de amostra para amostra no olho.
- Relatar percentuais do arquivo inteiro em vez da população parental.
- Poucos eventos: abaixo de cerca de 100 eventos num gate, o percentual é muito incerto.

## Relato

Relate o percentual junto com a população parental ("45% das células T CD3+"), o número de eventos e como o limite foi definido.`,
    },
  },
};
