// Copilot 제안의 문구 중 게이트 패널의 배지에도 표시되는 것.
export default {
  actions: {
    gx4Badge: "GX-4",
    dataDrivenTooltip:
      "Morvantix가 이 파일의 데이터에서 나눈 게이트입니다({method}, 신뢰도 {confidence}), {parent}에서 측정. 잠정적인 게이트입니다 — 플롯에서 또는 대조군과 비교하여 검토하세요.",
    dataDrivenWholeFile: "파일 전체",
    dataDrivenMethodValley: "밀도 골짜기",
    dataDrivenMethodMixture: "두 집단 혼합",
    dataDrivenMethodLowerTail: "단일 피크 아래",
    dataDrivenMethodUpperTail: "단일 피크 위",
    dataDrivenMethodQuadrants: "사분면",
    dataDrivenConfidenceHigh: "높음",
    dataDrivenConfidenceModerate: "보통",
    dataDrivenConfidenceLow: "낮음",
  },
};
