// The passes after the scaler: smoothing, contrast-adaptive sharpening and
// the plain copy that composites the result.
#if SPRITE_PASS == 8

// 3 x 3 weighted average, outer samples `radius` output pixels out (in z of
// src), blended with the centre by the strength.
float4 ps(VsOut i) : SV_Target
{
    const float2 step = src.z / dst.xy;
    const float4 e = tex0.SampleLevel(samp0, i.uv, 0);
    float4 sum = float4(0, 0, 0, 0);
    [unroll] for (int t = 0; t < 9; ++t) {
        const int x = t % 3 - 1, y = t / 3 - 1;
        sum += tex0.SampleLevel(samp0, i.uv + float2(x, y) * step, 0) * ((2 - abs(x)) * (2 - abs(y)));
    }
    return lerp(e, sum / 16.0, dst.w);
}

#elif SPRITE_PASS == 9

float4 ps(VsOut i) : SV_Target
{
    const float2 t = 1.0 / src.xy;
    const float4 e = tex0.SampleLevel(samp0, i.uv, 0);
    const float3 b = tex0.SampleLevel(samp0, i.uv + float2(0, -t.y), 0).rgb;
    const float3 d = tex0.SampleLevel(samp0, i.uv + float2(-t.x, 0), 0).rgb;
    const float3 f = tex0.SampleLevel(samp0, i.uv + float2(t.x, 0), 0).rgb;
    const float3 h = tex0.SampleLevel(samp0, i.uv + float2(0, t.y), 0).rgb;
    const float3 mn = min(min(min(b, d), min(f, h)), e.rgb);
    const float3 mx = max(max(max(b, d), max(f, h)), e.rgb);
    const float3 amp = sqrt(saturate(min(mn, 1.0 - mx) / max(mx, 0.0001)));
    const float3 w = -amp / lerp(8.0, 5.0, dst.w);
    const float3 c = saturate((w * (b + d + f + h) + e.rgb) / (1.0 + 4.0 * w));
    // Premultiplied: no channel may exceed the pixel's own alpha.
    return float4(min(c, e.a), e.a);
}

#else // SPRITE_PASS == 10

float4 ps(VsOut i) : SV_Target { return tex0.SampleLevel(samp0, i.uv, 0); }

#endif
